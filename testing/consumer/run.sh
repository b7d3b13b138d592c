#!/bin/sh
# Installs the build into a scratch prefix, builds the consumer against it and
# runs it with only the installed bin/ on its path.
set -eu
build=$1; source=$2; toolchain=$3; wine_run=$4
dest=$build/consumer-test
rm -rf "$dest"
cmake --install "$build" --prefix "$dest/install" >/dev/null
cmake -S "$source" -B "$dest/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DEffectManager_DIR="$dest/install/lib/cmake/EffectManager" >/dev/null
cmake --build "$dest/build" >/dev/null
cp "$dest/build/consumer.exe" "$dest/install/bin/"
WINEPATH="$dest/install/bin" "$wine_run" "$dest/install/bin/consumer.exe"
