#!/bin/sh
# Fails when a C++ excerpt of a guide no longer matches the sample it walks
# through: every line of each ```cpp block, but comments and elisions
# ("..."), must occur in SOURCE (leading blanks ignored).
#
# usage: check_excerpts.sh GUIDE SOURCE
set -eu
guide=$1; source=$2
missing=$(awk '/^```cpp/ { inside = 1; next } /^```/ { inside = 0; next } inside' "$guide" |
    sed 's/^[[:space:]]*//' | grep -v '^$' | grep -v '^//' | grep -v '^\.\.\.' |
    while IFS= read -r line; do
        sed 's/^[[:space:]]*//' "$source" | grep -qxF -- "$line" || printf '%s\n' "$line"
    done)
if [ -n "$missing" ]; then
    echo "$guide quotes lines that $source does not hold:"
    printf '%s\n' "$missing"
    exit 1
fi
echo "$guide matches $source"
