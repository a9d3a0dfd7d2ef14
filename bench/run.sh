#!/usr/bin/env bash
# The performance benchmark: for practices of 10,000, 100,000 and 1,000,000 transaction rows,
# times pqrs-batch, the set-based SQL reference and the desktop Process on the same files,
# checks that pqrs-batch and the reference agree (the list's lines and the confirmed pairs),
# and prints a table. The machine is shared and noisy: each size is run PQRS_BENCH_RUNS times
# (default 3), the three programs in turn, and the table gives the median of each (the ratios
# are of the medians), the largest peak memory and the longest pause of the window.
# The client's speed-ups follow PQRS_ACCEL (all, the default; none; or names separated by commas,
# see data/accel/Speedups.h), for pqrs-batch and the desktop alike.
# Each size is written in both practice formats (PQRS_BENCH_FORMATS, default "sqlite adt"): the
# SQLite stand-in and the genuine Advantage layout, from the same seed, so the same data.
# pqrs-batch and the desktop run on each; the reference always reads the SQLite form.
# With PQRS_BENCH_DUCKDB=1 the set-based pass also runs on DuckDB with two threads
# (bench/duckdb_pass.mjs, @duckdb/node-api installed from the npm registry into the work folder),
# its time including the export of the stand-in's tables and their loading.
# usage: bench/run.sh [SIZE ...]    (build first: cmake --build build)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${PQRS_BIN:-build/bin}
measures=${PQRS_MEASURES:-tools/measures/measure-codes-2017-claims.csv}
work=${PQRS_BENCH_DIR:-$(mktemp -d)}
runs=${PQRS_BENCH_RUNS:-3}
read -r -a formats <<<"${PQRS_BENCH_FORMATS:-sqlite adt}"
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000)
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (apt-get install time)"; exit 2; }

peak_mb() { awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' "$1"; }
seconds() { awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0;
    for (i = 1; i <= n; i++) s = s * 60 + p[i]; printf "%.2f", s}' "$1"; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
largest() { printf '%s\n' "$@" | sort -g | tail -1; }

echo "speed-ups: PQRS_ACCEL=${PQRS_ACCEL:-all}"
duck=
if [ "${PQRS_BENCH_DUCKDB:-0}" = 1 ]; then
    duck="$work/duckdb"
    [ -d "$duck/node_modules/@duckdb/node-api" ] ||
        npm install --prefix "$duck" --no-audit --no-fund @duckdb/node-api >/dev/null
    cp bench/duckdb_pass.mjs "$duck/"
fi
printf '%-9s %-6s %10s %10s %7s %10s %7s %9s %9s %9s\n' rows format batch_s ref_s b/ref \
    desktop_s d/b batch_MB ref_MB desk_MB
for n in "${sizes[@]}"; do
  ref="$work/p$n-sqlite"
  for format in sqlite "${formats[@]}"; do
    if [ ! -f "$work/p$n-$format/practice/mwddf.add" ]; then
        "$bin/pqrs-genpractice" "$work/p$n-$format" --rows "$n" --seed 2016 \
            --measures "$measures" --format "$format" >/dev/null
    fi
  done
  for format in "${formats[@]}"; do
    dir="$work/p$n-$format"
    bs=(); rs=(); ds=(); gaps=(); batch_mb=(); ref_mb=(); desk_mb=(); ks=()
    for ((run = 1; run <= runs; run++)); do
        # pqrs-batch
        /usr/bin/time -v "$bin/pqrs-batch" --practice "$dir/practice" --root "$dir/root" \
            --year 2016 --list "$dir/list.txt" 2>"$dir/batch.time" >/dev/null ||
            { cat "$dir/batch.time"; exit 1; }
        sqlite3 -readonly "$dir/root/Kestrowan/PQRSTemp.adt" \
            "select 'pair', ChartNumber, Measure from PQRSTemp order by 2, 3" | tr '|' '\t' \
            >"$dir/batch.pairs"
        batch_lines=$(($(wc -l <"$dir/list.txt") - 1))
        # The set-based reference
        /usr/bin/time -v sqlite3 -readonly -separator $'\t' \
            -cmd ".param set :dbegin \"'2016-01-01'\"" -cmd ".param set :dend \"'2016-12-31'\"" \
            -cmd "ATTACH 'file:$ref/root/Kestrowan/2016PQRSMeasures.adt?mode=ro' AS m" \
            "file:$ref/practice/mwddf.add?mode=ro" <bench/reference.sql >"$dir/ref.out" \
            2>"$dir/ref.time" || { cat "$dir/ref.time"; exit 1; }
        ref_lines=$(grep -c '^line' "$dir/ref.out" || true)
        grep '^pair' "$dir/ref.out" | sort >"$dir/ref.pairs"
        sort "$dir/batch.pairs" -o "$dir/batch.pairs"
        # The lines are compared as sorted sets: the reference does not walk in the list's order.
        tail -n +2 "$dir/list.txt" | LC_ALL=C sort >"$dir/batch.lines"
        grep '^line' "$dir/ref.out" | cut -f2- | LC_ALL=C sort >"$dir/ref.lines"
        if [ "$batch_lines" != "$ref_lines" ] || ! cmp -s "$dir/batch.lines" "$dir/ref.lines" ||
            ! cmp -s "$dir/batch.pairs" "$dir/ref.pairs"; then
            echo "MISMATCH at $n rows: lines $batch_lines vs $ref_lines" \
                "($(LC_ALL=C comm -3 "$dir/batch.lines" "$dir/ref.lines" | wc -l) differ);" \
                "pairs $(wc -l <"$dir/batch.pairs") vs $(wc -l <"$dir/ref.pairs")" >&2
            exit 1
        fi
        if [ -n "$duck" ]; then
            node "$duck/duckdb_pass.mjs" "$ref/practice" "$ref/root" >"$dir/duck.out"
            read -r _ duck_lines _ duck_pairs _ duck_s <"$dir/duck.out"
            if [ "$duck_lines" != "$batch_lines" ] ||
                [ "$duck_pairs" != "$(wc -l <"$dir/batch.pairs")" ]; then
                echo "MISMATCH with DuckDB at $n rows: $(cat "$dir/duck.out")" >&2
                exit 1
            fi
            ks+=("$duck_s")
        fi
        # The desktop Process
        /usr/bin/time -v "$bin/bench-desktop" --practice "$dir/practice" --root "$dir/root" \
            --year 2016 >"$dir/desktop.out" 2>"$dir/desktop.time" ||
            { cat "$dir/desktop.out" "$dir/desktop.time"; exit 1; }
        bs+=("$(seconds "$dir/batch.time")"); rs+=("$(seconds "$dir/ref.time")")
        ds+=("$(sed -n 's/.*desktop_seconds=\([0-9.]*\).*/\1/p' "$dir/desktop.out")")
        gaps+=("$(sed -n 's/.*longest_gap_ms=\([0-9]*\).*/\1/p' "$dir/desktop.out")")
        batch_mb+=("$(peak_mb "$dir/batch.time")"); ref_mb+=("$(peak_mb "$dir/ref.time")")
        desk_mb+=("$(peak_mb "$dir/desktop.time")")
    done
    b=$(median "${bs[@]}"); r=$(median "${rs[@]}"); d=$(median "${ds[@]}")
    printf '%-9s %-6s %10s %10s %7.2f %10s %7.2f %9s %9s %9s   (%s lines, %s pairs, longest UI gap %s ms)\n' \
        "$n" "$format" "$b" "$r" "$(echo "$b / $r" | bc -l)" "$d" "$(echo "$d / $b" | bc -l)" \
        "$(largest "${batch_mb[@]}")" "$(largest "${ref_mb[@]}")" "$(largest "${desk_mb[@]}")" \
        "$batch_lines" "$(wc -l <"$dir/batch.pairs")" "$(largest "${gaps[@]}")"
    echo "          runs: batch ${bs[*]}; reference ${rs[*]}; desktop ${ds[*]}"
    if [ -n "$duck" ]; then
        k=$(median "${ks[@]}")
        printf '          duckdb (2 threads, with export and loading) %s s; batch/duckdb %.2f; runs %s\n' \
            "$k" "$(echo "$b / $k" | bc -l)" "${ks[*]}"
    fi
  done
done
