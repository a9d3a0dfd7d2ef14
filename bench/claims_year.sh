#!/usr/bin/env bash
# The claims year against 2016 on the same data: a generated practice of about 1,000,000
# transaction rows over 2015 to 2025 (as many a day in each year), in both practice formats;
# pqrs-batch --year 2025 and --year 2016 on it, PQRS_BENCH_RUNS times each (default 3), in
# turn. The first 2025 run also writes the year's measure table from the program's code list
# and is timed apart; the table gives the medians of the others and their ratio.
# usage: bench/claims_year.sh [ROWS]    (build first: cmake --build build)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${PQRS_BIN:-build/bin}
work=${PQRS_BENCH_DIR:-$(mktemp -d)}
runs=${PQRS_BENCH_RUNS:-3}
total=${1:-1000000}
read -r -a formats <<<"${PQRS_BENCH_FORMATS:-sqlite adt}"
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (apt-get install time)"; exit 2; }

seconds() { awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0;
    for (i = 1; i <= n; i++) s = s * 60 + p[i]; printf "%.2f", s}' "$1"; }
peak_mb() { awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' "$1"; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# 2015 and 2016 hold 731 days of the 4,018 from 2015 to 2025.
rows=$((total * 731 / 4018))
batch() { # dir year out
    /usr/bin/time -v "$bin/pqrs-batch" --practice "$1/practice" --root "$1/root" --year "$2" \
        --list "$1/list$2.txt" 2>"$3" >/dev/null || { cat "$3"; exit 1; }
}
printf '%-7s %9s %11s %9s %9s %7s %8s %8s %9s\n' format rows first25_s y2025_s y2016_s \
    25/16 MB2025 MB2016 results25
for format in "${formats[@]}"; do
    dir="$work/claims-$format"
    [ -f "$dir/practice/mwddf.add" ] ||
        "$bin/pqrs-genpractice" "$dir" --rows "$rows" --later-years 9 --seed 2016 \
            --format "$format" >"$dir.written"
    rm -f "$dir/root/Kestrowan/2025ClaimsMeasures.adt"
    batch "$dir" 2025 "$dir/first.time"
    grep -q "Wrote the 2025 claims measure table" "$dir/first.time" ||
        { echo "the first 2025 run wrote no measure table" >&2; exit 1; }
    first=$(seconds "$dir/first.time")
    c=(); p=(); cm=(); pm=()
    for ((run = 1; run <= runs; run++)); do
        batch "$dir" 2025 "$dir/2025.time"
        c+=("$(seconds "$dir/2025.time")"); cm+=("$(peak_mb "$dir/2025.time")")
        batch "$dir" 2016 "$dir/2016.time"
        p+=("$(seconds "$dir/2016.time")"); pm+=("$(peak_mb "$dir/2016.time")")
    done
    claims=$(median "${c[@]}")
    pqrs=$(median "${p[@]}")
    count=$(cut -d' ' -f1 "$dir.written")
    results=$(grep -o '[0-9]* results rows' "$dir/2025.time" | cut -d' ' -f1)
    printf '%-7s %9s %11s %9s %9s %7.2f %8s %8s %9s\n' "$format" "$count" "$first" "$claims" \
        "$pqrs" "$(awk -v a="$claims" -v b="$pqrs" 'BEGIN {print (b > 0 ? a / b : 0)}')" \
        "$(median "${cm[@]}")" "$(median "${pm[@]}")" "$results"
done
