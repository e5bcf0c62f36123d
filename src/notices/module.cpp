// notices module
