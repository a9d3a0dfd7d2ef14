#!/usr/bin/env bash
# The whole flow as a person would use it: the real program under Xvfb on a demo practice,
# driven with xdotool. Process must give the same results table as pqrs-batch on the same
# data, and Open Last after a restart must show those rows in the grid.
# usage: flow.sh BINDIR
set -euo pipefail
bindir=$(cd "$1" && pwd)
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$bindir/pqrs-demo" "$work/demo" >/dev/null
export XDG_CONFIG_HOME="$work/demo/config"
results="$work/demo/root/Kestrowan/PQRSTemp.adt"
dump() { sqlite3 -separator '|' "$1" \
    "select ChartNumber, Measure, PQRSTopic, CaseNumber, ClaimNumber, Diagnosis, ProcedureCode, InsuranceName from PQRSTemp order by 1, 2"; }

# The expected rows, from the command-line run on a copy of the companion folder.
mkdir -p "$work/batchroot"
cp -r "$work/demo/root/Kestrowan" "$work/batchroot/"
"$bindir/pqrs-batch" --practice "$work/demo/practice" --root "$work/batchroot" --year 2016 \
    --list "$work/batch.txt" 2>"$work/batch.log" || fail "pqrs-batch: $(cat "$work/batch.log")"
dump "$work/batchroot/Kestrowan/PQRSTemp.adt" >"$work/expected.txt"
[ -s "$work/expected.txt" ] || fail "the demo practice gives no results rows"

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start"
unset QT_QPA_PLATFORM

start_and_login() {
    "$bindir/pqrs-finder" >"$work/app.log" 2>&1 &
    app_pid=$!
    login=$(xdotool search --sync --onlyvisible --name '^Login$' | head -n 1)
    # No window manager runs here: give the dialog the keyboard, then type as a person would,
    # a user name, Tab to the password box, the password, Enter.
    xdotool windowfocus --sync "$login"
    xdotool type --delay 20 "manager"
    xdotool key Tab
    xdotool type --delay 20 "blueharps"
    xdotool key Return
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name '^Login$' >/dev/null 2>&1 || break
        sleep 0.1
    done
    main=$(xdotool search --sync --onlyvisible --name 'Kestrowan PQRS Candidates :' | head -n 1)
    [ -n "$main" ] || fail "the main window is not there after the login: $(cat "$work/app.log")"
    sleep 0.5
}

click() { # window x y
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

start_and_login
xdotool windowfocus --sync "$main"
click "$main" 637 20 # Process
# The run is complete when the results table holds as many rows as the batch run gave.
want=$(wc -l <"$work/expected.txt")
for _ in $(seq 600); do
    have=$(sqlite3 "$results" "select count(*) from PQRSTemp" 2>/dev/null || echo 0)
    [ "$have" = "$want" ] && break
    sleep 0.1
done
sleep 1
dump "$results" >"$work/gui.txt"
diff -u "$work/expected.txt" "$work/gui.txt" || fail "Process and pqrs-batch disagree"

# Restart, log in, Open Last, copy the whole grid and compare.
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
start_and_login
click "$main" 736 51 # Open Last
sleep 1
xdotool windowfocus --sync "$main"
click "$main" 300 250 # into the grid
xdotool key ctrl+a ctrl+c
sleep 0.5
xclip -o -selection clipboard >"$work/grid.tsv" 2>/dev/null || fail "nothing copied from the grid"
# Columns of the grid: InsuranceName PQRSTopic Measure ChartNumber CaseNumber ClaimNumber
# Diagnosis ProcedureCode.
tail -n +2 "$work/grid.tsv" | awk -F'\t' 'BEGIN{OFS="|"} {print $4,$3,$2,$5,$6,$7,$8,$1}' \
    >"$work/grid.txt"
diff -u "$work/expected.txt" "$work/grid.txt" || fail "Open Last does not show the last run's rows"
echo "e2e: $want rows; Process equals pqrs-batch, and Open Last shows them"
