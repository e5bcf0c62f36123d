#!/bin/sh
# A browser for zelkctl: follows the address and its redirects, as a browser would.
exec curl -sS -L --max-redirs 5 -o /dev/null "$1"
