// library module
