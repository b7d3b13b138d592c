#!/bin/sh
# Fails when the README's demo transcript is not what "make demo" prints: runs
# the demo as make demo does (samples/make_demo.sh) and compares its output,
# with BUILD's Windows path written as the README's checkout in /tmp/fresh
# and the registry view VIEW it names (default 32-bit) as the README's
# 32-bit one, with the README's first text block after "## The demo".
#
# usage: check_demo_transcript.sh README BUILD [VIEW]
set -eu
readme=$1; build=$(cd "$2" && pwd); view=${3:-32-bit}
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

awk '/^## The demo/ { demo = 1; next }
     demo && /^```text/ { inside = 1; next }
     inside && /^```/ { exit }
     inside' "$readme" >"$out/expected"
if [ ! -s "$out/expected" ]; then
    echo "$readme has no text block after \"## The demo\""
    exit 1
fi

if ! sh "$here/../samples/make_demo.sh" "$build" >"$out/printed" 2>"$out/errors"; then
    cat "$out/printed" "$out/errors"
    echo "the demo failed"
    exit 1
fi
# Wine shows the build folder /x/y/build as Z:\x\y\build.
FROM="Z:$(printf '%s' "$build" | tr / '\\')" TO='Z:\tmp\fresh\build' \
VIEW_FROM="($view view)" VIEW_TO='(32-bit view)' awk '{
    while ((i = index($0, ENVIRON["FROM"])) > 0)
        $0 = substr($0, 1, i - 1) ENVIRON["TO"] substr($0, i + length(ENVIRON["FROM"]))
    if (ENVIRON["VIEW_FROM"] != ENVIRON["VIEW_TO"])
        while ((i = index($0, ENVIRON["VIEW_FROM"])) > 0)
            $0 = substr($0, 1, i - 1) ENVIRON["VIEW_TO"] substr($0, i + length(ENVIRON["VIEW_FROM"]))
    print
}' "$out/printed" >"$out/actual"

if ! diff -u "$out/expected" "$out/actual"; then
    echo "$readme: the demo transcript differs from what make demo prints (above: - README, + printed)"
    exit 1
fi
echo "$readme: the demo transcript is what make demo prints"
