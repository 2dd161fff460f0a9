#!/bin/sh
# The stored message at logon (velkdoor --logon). Copy it beside velkdoor.sh.
here=$(cd "$(dirname "$0")" && pwd)
exec /usr/bin/velkdoor --logon -l stdio -n "$1" -t "$here" "${here%/*}/node$1/door32.sys"
