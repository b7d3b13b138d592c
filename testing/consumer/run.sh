#!/bin/sh
# The SDK as a customer gets it: makes the SDK archive (cpack), unpacks it in
# a new folder outside the checkout and builds against it alone (build.sh):
# a host and effect modules with the package's CMake helper and toolchain
# file, the SDK's samples, the guide's host with pkg-config alone. Then runs
# them under Wine with the DLLs where a host finds them (beside the host,
# beside each module), has the SDK's qxreg check a module, installs it with
# the platform's regsvr32 and has both sample hosts list it and make its
# filter; a module whose registration fails must make regsvr32 fail.
#
# Given PEER_BUILD, the 32-bit tree of this x64 one, its archive is unpacked
# too and its samples built from it. In this win64 prefix each
# architecture's regsvr32 then installs a sample effect of its own
# architecture, and each architecture's sample host must list and make its
# own effect only, never the other's.
#
# The builds must not reach the checkout or its build tree. Where the machine
# gives a private mount namespace, they run in one in which both are empty
# folders, so any path into them finds nothing; the rest of the machine, the
# tests running from build/bin included, sees them as they are. In every case
# no file the builds wrote (makefiles, link lines, the compiler's dependency
# files listing every header read, the linker's list of every file it
# opened) may name either of them, nor may any file of the archive.
#
# usage: run.sh BUILD SOURCE_TREE WINE_RUN OBJDUMP CXX [PEER_BUILD]
set -eu
build=$(cd "$1" && pwd); tree=$(cd "$2" && pwd); wine_run=$3; objdump=$4; cxx=$5
peer=${6:+$(cd "$6" && pwd)}
here=$tree/testing/consumer
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
case $work in "$build"/* | "$tree"/*) echo "scratch folder $work is inside the checkout"; exit 1 ;; esac

# unpack TREE NAME: the SDK archive of TREE, made and unpacked in WORK/NAME;
# prints the unpacked folder.
unpack() {
    cpack --config "$1/CPackConfig.cmake" -B "$work/$2-package" >"$work/$2-cpack.log" 2>&1 ||
        { cat "$work/$2-cpack.log" >&2; exit 1; }
    archive=$(ls "$work/$2-package"/EffectManager-SDK-*.zip)
    mkdir "$work/$2"
    (cd "$work/$2" && cmake -E tar xf "$archive")
    echo "unpacked $(basename "$archive")" >&2
    ls -d "$work/$2"/EffectManager-SDK-*
}
sdk=$(unpack "$build" unpacked)
peer_sdk=
if [ -n "$peer" ]; then peer_sdk=$(unpack "$peer" peer-unpacked); fi

# What the archive must hold for a host, a module author and a reader; the
# shared libgcc is the one of the SDK's architecture (DWARF-2 unwinding on
# i686, the system's SEH on x64).
case $("$objdump" -f "$sdk/bin/EffectManager.dll" 2>/dev/null) in
    *pei-x86-64*) libgcc=libgcc_s_seh-1.dll ;;
    *) libgcc=libgcc_s_dw2-1.dll ;;
esac
for file in README.txt bin/EffectManager.dll bin/VemCore.vem bin/VemGrph.vem bin/qxreg.exe \
            bin/$libgcc bin/libstdc++-6.dll bin/libwinpthread-1.dll \
            include/EffectManager/EffectManager.h include/EffectManager/EffectHost.h \
            include/EffectManager/EffectModule.h include/EffectManager/VemCore.h \
            lib/libEffectManager.dll.a lib/libVemCore.dll.a lib/libVemGrph.dll.a \
            lib/cmake/EffectManager/EffectManagerConfig.cmake lib/cmake/EffectManager/EffectManagerModule.cmake \
            lib/pkgconfig/EffectManager.pc share/doc/EffectManager/html/index.html \
            share/doc/EffectManager/write-an-effect-module.md share/doc/EffectManager/host-the-effect-manager.md \
            share/doc/EffectManager/qxreg.md share/doc/EffectManager/samples/CMakeLists.txt \
            share/doc/EffectManager/samples/gain_filter/gain_filter.cc \
            share/doc/EffectManager/samples/host/list_effects.cc; do
    test -f "$sdk/$file" || { echo "the archive lacks $file"; exit 1; }
done
ls "$sdk"/lib/cmake/EffectManager/toolchain-*.cmake >/dev/null

# names_checkout WHAT FOLDER: fails when a file in FOLDER names the checkout.
# The checkout's path counts only as a whole path: a checkout in /tmp/cc is
# not named by the compiler's /tmp/ccXXXX.s.
whole_path() { printf '%s' "$1" | sed 's/[][\\.*^$+?(){}|]/\\&/g; s/$/([^A-Za-z0-9._-]|$)/'; }
checkout_pattern="$(whole_path "$tree")|$(whole_path "$build")"
names_checkout() {
    found=$(grep -rlE -e "$checkout_pattern" "$2" || true)
    if [ -n "$found" ]; then
        echo "$1 names the checkout ($tree) or its build tree ($build):"
        for file in $found; do grep -nE -e "$checkout_pattern" "$file" | head -3 | sed "s|^|  $file: |"; done
        exit 1
    fi
}
names_checkout "the archive" "$sdk"

cp -R "$here" "$work/source"
builds=$work/builds
mkdir "$work/probe"
if unshare --mount --map-root-user sh -c 'mount -t tmpfs qx-probe "$1"' sh "$work/probe" 2>/dev/null; then
    echo "building with the checkout and its build tree hidden"
    # Mounted over: each is an empty folder to the builds, build/ first in
    # case it lies inside the checkout.
    unshare --mount --map-root-user sh -c '
        cd / && mount -t tmpfs qx-hidden "$1" && mount -t tmpfs qx-hidden "$2" || exit 1
        if [ -e "$1/CMakeCache.txt" ] || [ -e "$2/CMakeLists.txt" ]; then echo "not hidden"; exit 1; fi
        shift 2
        exec sh "$@"' sh "$build" "$tree" "$work/source/build.sh" "$sdk" "$work/source" "$builds" "$cxx" ${peer_sdk:+"$peer_sdk"}
else
    echo "no private mount namespace here: building beside the checkout"
    sh "$work/source/build.sh" "$sdk" "$work/source" "$builds" "$cxx" ${peer_sdk:+"$peer_sdk"}
fi
names_checkout "the consumer's builds" "$builds"
echo "nothing the builds wrote names the checkout"

# Hosts run from the SDK's bin/, which holds the DLLs they import. Each module
# lives in a folder of its own with the DLLs it imports, where a host's
# loader and qxreg's worker find them whatever else they search. WINEPATH
# is empty, so nothing is found through it.
for program in consumer/consumer samples/SampleHost pkgconfig/SampleHost; do
    sh "$tree/testing/check_plain_imports.sh" "$objdump" "$builds/$program.exe" EffectManager.dll
done
cp "$builds/consumer/consumer.exe" "$builds/samples/SampleHost.exe" "$sdk/bin/"
cp "$builds/pkgconfig/SampleHost.exe" "$sdk/bin/SampleHostPkgConfig.exe"
for module in ConsumerEffect FailingEffect; do
    mkdir -p "$work/modules/$module"
    cp "$builds/consumer/$module.dll" "$sdk"/bin/*.dll "$sdk"/bin/*.vem "$work/modules/$module/"
done
export WINEPATH=
windows() { printf 'Z:%s' "$1" | tr / '\\'; }
consumer_effect=$(windows "$work/modules/ConsumerEffect/ConsumerEffect.dll")
failing_effect=$(windows "$work/modules/FailingEffect/FailingEffect.dll")

# The library the host loads is the SDK's, and nothing comes from the checkout.
WINEDEBUG=+loaddll "$wine_run" "$sdk/bin/consumer.exe" >"$work/consumer.txt" 2>"$work/loads.txt" ||
    { cat "$work/consumer.txt" "$work/loads.txt"; echo "consumer.exe failed"; exit 1; }
grep -q '^consumer ok' "$work/consumer.txt"
grep -qiF "$(windows "$sdk/bin/EffectManager.dll" | sed 's/\\/\\\\/g')" "$work/loads.txt" ||
    { cat "$work/loads.txt"; echo "consumer.exe did not load the SDK's EffectManager.dll"; exit 1; }
# (a file below the checkout: its path and a separator)
if grep -iF "$(windows "$tree" | sed 's/\\/\\\\/g')\\\\" "$work/loads.txt"; then
    echo "consumer.exe loaded the above from the checkout"
    exit 1
fi
echo "consumer.exe ran on the SDK's DLLs"

# The SDK's qxreg proves the module before it is installed: its records
# written and removed in a scratch registry, its effect made and released.
if ! "$wine_run" "$sdk/bin/qxreg.exe" check "$consumer_effect" >"$work/check.txt"; then
    tr -d '\r' <"$work/check.txt"
    echo "qxreg check found problems in ConsumerEffect.dll"
    exit 1
fi
tr -d '\r' <"$work/check.txt" | grep -q '^No problems found: the module passes\.$'
echo "qxreg check passed ConsumerEffect.dll"

# A failed registration is a failure to regsvr32, as to any installer: a
# non-zero exit, and it is the registration that failed, not the load.
if "$wine_run" regsvr32 "$failing_effect" >"$work/regsvr32.txt"; then
    tr -d '\r' <"$work/regsvr32.txt"
    echo "regsvr32 exited 0 for FailingEffect.dll, whose registration fails"
    exit 1
fi
grep -q "Failed to register" "$work/regsvr32.txt" || { cat "$work/regsvr32.txt"; exit 1; }
echo "regsvr32 failed the registration of FailingEffect.dll"

unregister() { "$wine_run" regsvr32 /s /u "$consumer_effect" || true; rm -rf "$work"; }
trap unregister EXIT
"$wine_run" regsvr32 /s "$consumer_effect" || { echo "regsvr32 exited $?"; exit 1; }
echo "regsvr32 registered ConsumerEffect.dll"
for host in SampleHost SampleHostPkgConfig; do
    "$wine_run" "$sdk/bin/$host.exe" | tr -d '\r' | tee "$work/$host.txt"
    grep -q '^Consumer Effect {5E0C2F7A-9B41-4D6E-A3C8-71D2B04F6E19}: made filter CConsumerEffectFilter$' \
        "$work/$host.txt"
done
trap 'rm -rf "$work"' EXIT
"$wine_run" regsvr32 /s /u "$consumer_effect" || { echo "regsvr32 /u exited $?"; exit 1; }
echo "SDK archive ok"
[ -n "$peer" ] || exit 0

# Both architectures in this win64 prefix. The 64-bit Sample Gain goes in
# with the 64-bit regsvr32 (system32), the 32-bit Sample Echo with the
# 32-bit one (syswow64): each lands in its own architecture's view of the
# registry, so each host must list the one effect of its own architecture,
# made from its own module, and nothing of the other.
gain='Sample Gain {2537D376-4B38-429F-B851-04F0AB3E9807}'
echo_effect='Sample Echo {7C4B7153-5222-40EB-90E8-88F1B59C7071}'
mkdir -p "$work/modules/x86_64" "$work/modules/i686"
cp "$builds/samples/SampleGainFilter.dll" "$sdk"/bin/*.dll "$sdk"/bin/*.vem "$work/modules/x86_64/"
cp "$builds/peer-samples/SampleEchoFilter.dll" "$peer_sdk"/bin/*.dll "$peer_sdk"/bin/*.vem "$work/modules/i686/"
cp "$builds/peer-samples/SampleHost.exe" "$peer_sdk/bin/"
case $("$objdump" -f "$peer_sdk/bin/SampleHost.exe") in
    *pei-i386*) ;;
    *) echo "the 32-bit archive's sample host is not a 32-bit program"; exit 1 ;;
esac
gain64=$(windows "$work/modules/x86_64/SampleGainFilter.dll")
echo32=$(windows "$work/modules/i686/SampleEchoFilter.dll")
regsvr32_64='C:\windows\system32\regsvr32.exe'
regsvr32_32='C:\windows\syswow64\regsvr32.exe'
unregister_both() {
    "$wine_run" "$regsvr32_64" /s /u "$gain64" || true
    "$wine_run" "$regsvr32_32" /s /u "$echo32" || true
    rm -rf "$work"
}
trap unregister_both EXIT
"$wine_run" "$regsvr32_64" /s "$gain64" || { echo "the 64-bit regsvr32 exited $? for $gain64"; exit 1; }
"$wine_run" "$regsvr32_32" /s "$echo32" || { echo "the 32-bit regsvr32 exited $? for $echo32"; exit 1; }
echo "regsvr32 of each architecture registered its sample effect"

# sample_lines HOST: the host's lines about either sample effect; the host
# must succeed, having made every filter it listed.
sample_lines() {
    if ! "$wine_run" "$1" >"$work/views.txt"; then
        tr -d '\r' <"$work/views.txt" >&2
        echo "$1 failed" >&2
        return 1
    fi
    tr -d '\r' <"$work/views.txt" | grep -F -e "$gain" -e "$echo_effect" || true
}
for host in 64 32; do
    if [ $host = 64 ]; then
        lines=$(sample_lines "$sdk/bin/SampleHost.exe"); want="$gain: made filter CSampleGainFilter"
    else
        lines=$(sample_lines "$peer_sdk/bin/SampleHost.exe"); want="$echo_effect: made filter CSampleEchoFilter"
    fi
    if [ "$lines" != "$want" ]; then
        printf 'the %s-bit sample host listed\n%s\ninstead of only\n%s\n' $host "$lines" "$want"
        exit 1
    fi
    echo "the $host-bit sample host lists only its own architecture's effect"
done
trap 'rm -rf "$work"' EXIT
"$wine_run" "$regsvr32_64" /s /u "$gain64" || { echo "the 64-bit regsvr32 /u exited $?"; exit 1; }
"$wine_run" "$regsvr32_32" /s /u "$echo32" || { echo "the 32-bit regsvr32 /u exited $?"; exit 1; }
echo "both architectures' SDKs ok in one win64 prefix"
