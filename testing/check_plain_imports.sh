#!/bin/sh
# Fails unless PROGRAM imports something from DLL and every name it imports
# from DLL is a plain one: a decorated "Name@N" binds the program to builds
# of the DLL that happen to export the decorated names too.
#
# usage: check_plain_imports.sh OBJDUMP PROGRAM DLL
set -eu
objdump=$1; program=$2; dll=$3
imports=$("$objdump" -p "$program" | awk -v dll="$dll" '
    /DLL Name:/ { inside = (tolower($3) == tolower(dll)); next }
    inside && /^\t[0-9a-f]+\t/ { print $3 }
    inside && /^$/ { inside = 0 }')
if [ -z "$imports" ]; then
    echo "$program imports nothing from $dll"
    exit 1
fi
decorated=$(printf '%s\n' "$imports" | grep '@' || true)
if [ -n "$decorated" ]; then
    echo "$program imports decorated names from $dll:"
    printf '%s\n' "$decorated"
    exit 1
fi
echo "$(printf '%s\n' "$imports" | wc -l) plain imports from $dll"
