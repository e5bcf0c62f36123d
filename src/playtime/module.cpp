// playtime module
