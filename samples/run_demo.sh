#!/bin/sh
# The demo, run inside a Wine session of a fresh prefix (see "make demo"):
# installs the two sample effects through their own DllRegisterServer, the
# platform's Null Renderer as a DirectShow effect, and the library itself,
# then shows what qxreg sees of them.
#
# usage: run_demo.sh BIN_DIR
set -eu
bin=$1
export WINEPATH="$(winepath -w "$bin")"

# Each command echoed, then its output (without the console's carriage returns).
step() {
    printf '\n$ qxreg'
    for word in "$@"; do
        case $word in *' '*) printf " '%s'" "$word" ;; *) printf ' %s' "$word" ;; esac
    done
    printf '\n'
    if out=$(wine "$bin/qxreg.exe" "$@"); then status=0; else status=$?; fi
    printf '%s\n' "$out" | tr -d '\r'
    return $status
}

null_renderer='{C1F400A4-3F08-11D3-9F0B-006008039E37}'
# Wine serves its Null Renderer from qedit.dll.
null_renderer_module='C:\windows\system32\qedit.dll'

echo "Installing the effects and registering the library:"
step regserver "$(winepath -w "$bin/SampleGainFilter.dll")"
step regserver "$(winepath -w "$bin/SampleEchoFilter.dll")"
step register "$null_renderer_module" --clsid "$null_renderer" --name "Null Renderer" --category CATEGORY_Effect
step regserver "$(winepath -w "$bin/EffectManager.dll")"

echo
echo "What qxreg sees:"
step effects --create
step doctor
