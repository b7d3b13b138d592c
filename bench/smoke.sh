#!/bin/sh
# Runs fxbench with minimal repetitions and checks that it wrote a well-formed
# CSV: the header, then rows of six fields whose last is yes or no.
set -eu
wine_run=$1; fxbench=$2; csv=$3
rm -f "$csv"
"$wine_run" "$fxbench" --smoke --csv "$csv"
awk -F, '
    NR == 1 { if ($0 != "case,ours_us,baseline_us,ratio,target,met") { print "bad header: " $0; exit 1 } next }
    NF != 6 || ($6 != "yes" && $6 != "no") { print "bad row " NR ": " $0; exit 1 }
    END { if (NR < 2) { print "no rows"; exit 1 } }
' "$csv"
echo "fxbench smoke ok: $(($(wc -l < "$csv") - 1)) rows"
