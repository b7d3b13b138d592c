#!/bin/sh
# Fails unless the x64 build of each DLL exports what its 32-bit build does:
# the same plain names, and the same C++ members (compared without their
# parameter types, whose size types differ between the two). The 32-bit
# build also exports the decorated stdcall names ("Name@N"), each beside its
# plain one; x64 has one calling convention and exports no decorated name.
#
# usage: check_export_parity.sh OBJDUMP CXXFILT BIN32 BIN64 DLL...
set -eu
objdump=$1; cxxfilt=$2; bin32=$3; bin64=$4; shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The export names of a DLL, one a line.
exports() {
    "$objdump" -p "$1" | awk '
        /\[Ordinal\/Name Pointer\] Table/ { inside = 1; next }
        inside && /^[ \t]*$/ { exit }
        inside { print $NF }'
}

status=0
for dll in "$@"; do
    exports "$bin32/$dll" >"$work/32"
    exports "$bin64/$dll" >"$work/64"
    if [ ! -s "$work/32" ] || [ ! -s "$work/64" ]; then
        echo "$dll: no exports read from one of the builds"
        status=1
        continue
    fi
    for bits in 32 64; do
        grep -v '^_Z' "$work/$bits" | grep -v '@' | sort >"$work/plain$bits" || true
        grep '^_Z' "$work/$bits" | "$cxxfilt" -p | sort >"$work/members$bits" || true
        grep -v '^_Z' "$work/$bits" | grep '@' | sort >"$work/decorated$bits" || true
    done
    if ! diff "$work/plain32" "$work/plain64" >"$work/diff"; then
        echo "$dll: plain names differ (< 32-bit, > x64):"; cat "$work/diff"; status=1
    fi
    if ! diff "$work/members32" "$work/members64" >"$work/diff"; then
        echo "$dll: C++ members differ (< 32-bit, > x64):"; cat "$work/diff"; status=1
    fi
    if [ -s "$work/decorated64" ]; then
        echo "$dll: the x64 build exports decorated names:"; cat "$work/decorated64"; status=1
    fi
    # Every decorated name has its plain twin in the 32-bit build.
    sed 's/@[0-9]*$//' "$work/decorated32" | sort -u >"$work/twins"
    if [ -n "$(comm -23 "$work/twins" "$work/plain32")" ]; then
        echo "$dll: decorated names without a plain one:"; comm -23 "$work/twins" "$work/plain32"; status=1
    fi
    echo "$dll: $(wc -l <"$work/plain64") plain names, $(wc -l <"$work/members64") C++ members," \
         "$(wc -l <"$work/decorated32") decorated names in the 32-bit build only"
done
exit $status
