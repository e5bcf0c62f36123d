// steam module
