#!/bin/sh
# What "make demo" runs after the build: installs the tree and the sample
# effects into BUILD/demo-install, then runs the demo in a fresh Wine prefix
# of its own, BUILD/demo-prefix. The README's transcript test runs it too.
#
# usage: make_demo.sh BUILD
set -eu
build=$1
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$build/demo-prefix" "$build/demo-install"
cmake --install "$build" --prefix "$build/demo-install" >/dev/null
cmake --install "$build" --prefix "$build/demo-install" --component demo >/dev/null
sh "$here/../tools/wine-session.sh" "$build/demo-prefix" sh "$here/run_demo.sh" "$build/demo-install/bin"
