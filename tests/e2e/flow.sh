#!/usr/bin/env bash
# The whole flow as a person would use it: the real program under Xvfb with a window manager
# (openbox), on a demo practice, driven with xdotool. Process must give the same results table
# and text list as pqrs-batch on the same data, and say so in its status line; a cell edited with
# Tab between fields changes that row only; an inserted row cancelled with Escape adds nothing;
# Save List and the grid's two exports write what the window shows; Open Last after a restart
# shows the rows; the search box keeps the rows that hold what was typed; the charts and the text
# window's print preview open and close. Process, Save List and Open Last are reached through the
# menu bar and its shortcuts. Screenshots of the login dialog, the main window after the run, the
# grouped grid, the charts and the print preview are kept in ARTEFACTS. FORMAT is the layout the
# demo practice is written in: sqlite (the
# stand-in, the default) or adt (the genuine layout); the genuine run must also give the very
# list and results file that the same demo gives in the stand-in, and names its screenshots
# with "-adt".
# usage: flow.sh BINDIR ARTEFACTS [FORMAT]
set -euo pipefail
bindir=$(cd "$1" && pwd)
artefacts=${2:-$PWD/e2e-artefacts}
format=${3:-sqlite}
case "$format" in
sqlite) shot_suffix="" ;;
adt) shot_suffix="-adt" ;;
*) echo "FAIL: unknown format '$format' (adt or sqlite)" >&2; exit 2 ;;
esac
mkdir -p "$artefacts"
work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$work/app.log" ] && sed 's/^/  app: /' "$work/app.log" >&2; exit 1; }
# Polls a command until it succeeds, at most about $1 tenths of a second.
wait_for() {
    local tries=$1
    shift
    for _ in $(seq "$tries"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    "$@" >/dev/null 2>&1
}
# The visible window named like $1, once it shows (at most about ten seconds); nothing when not.
find_window() {
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}
# Gives window $1 the keyboard, asking again until the window manager has done it.
activate() {
    for _ in $(seq 50); do
        xdotool windowactivate "$1" >/dev/null 2>&1 || true
        xdotool getactivewindow 2>/dev/null | grep -qx "$1" && return 0
        sleep 0.1
    done
    return 1
}
python=/usr/bin/python3 # Debian's own, with python3-openpyxl

"$bindir/pqrs-demo" --format "$format" "$work/demo" >/dev/null
export XDG_CONFIG_HOME="$work/demo/config"
results="$work/demo/root/Kestrowan/PQRSTemp.adt"
dump() { sqlite3 -separator '|' "$1" \
    "select ChartNumber, Measure, PQRSTopic, CaseNumber, ClaimNumber, Diagnosis, ProcedureCode, InsuranceName from PQRSTemp order by 1, 2"; }

# The expected rows and list, from the command-line run on a copy of the companion folder.
mkdir -p "$work/batchroot"
cp -r "$work/demo/root/Kestrowan" "$work/batchroot/"
"$bindir/pqrs-batch" --practice "$work/demo/practice" --root "$work/batchroot" --year 2016 \
    --list "$work/batch.txt" 2>"$work/batch.log" || fail "pqrs-batch: $(cat "$work/batch.log")"
dump "$work/batchroot/Kestrowan/PQRSTemp.adt" >"$work/expected.txt"
[ -s "$work/expected.txt" ] || fail "the demo practice gives no results rows"
want=$(wc -l <"$work/expected.txt")
want_lines=$(($(wc -l <"$work/batch.txt") - 1))

if [ "$format" != sqlite ]; then
    # The same demo in the stand-in: its command-line run must write the very same list and
    # results file, every column of every row, as the genuine one.
    "$bindir/pqrs-demo" --format sqlite "$work/standin" >/dev/null
    "$bindir/pqrs-batch" --practice "$work/standin/practice" --root "$work/standin/root" \
        --year 2016 --list "$work/standin.txt" 2>"$work/standin.log" ||
        fail "pqrs-batch on the stand-in: $(cat "$work/standin.log")"
    [ "$(head -c 15 "$work/demo/practice/mwddf.add")" != "SQLite format 3" ] ||
        fail "the $format demo's dictionary is an SQLite file"
    [ -f "$work/demo/practice/MWTRN.ADT" ] || fail "the $format demo has no MWTRN.ADT"
    diff -u "$work/standin.txt" "$work/batch.txt" ||
        fail "the $format demo's text list differs from the stand-in's"
    sqlite3 "$work/standin/root/Kestrowan/PQRSTemp.adt" .dump >"$work/standin.dump"
    sqlite3 "$work/batchroot/Kestrowan/PQRSTemp.adt" .dump >"$work/batch.dump"
    grep -q '^INSERT INTO' "$work/standin.dump" || fail "the stand-in's results file has no rows"
    diff -u "$work/standin.dump" "$work/batch.dump" ||
        fail "the $format demo's results file differs from the stand-in's"
fi

# A display nobody uses (other test runs may have theirs): Xvfb picks a free one under its own
# lock and writes its number once it takes connections. With -noreset the server does not
# reset when its last client leaves: the check below is such a client, and the window manager
# connecting during that reset was refused now and then.
Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for 100 grep -q '^[0-9][0-9]*$' "$work/display" ||
    fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(cat "$work/display")"
wait_for 50 xdpyinfo || fail "Xvfb on $DISPLAY does not answer"
openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
wait_for 150 bash -c "xprop -root _NET_SUPPORTED | grep -q _NET_ACTIVE_WINDOW" ||
    fail "openbox did not start: $(cat "$work/openbox.log")"
unset QT_QPA_PLATFORM
export PQRS_LOG_STATUS=1 # the status line's changes, on standard error
export PQRS_SETTINGS_FILE="$work/settings.ini" # the program's settings, for this run alone

shot() {
    timeout 30 import -window root "$artefacts/$1$shot_suffix.png" || fail "no screenshot $1"
}
# Counts are written with the locale's group separators; they are compared without them.
status_has() { tr -d , <"$work/app.log" | grep -q "^status: $1"; }

start_and_login() { # screenshot name for the login dialog, or nothing
    : >"$work/app.log"
    "$bindir/pqrs-finder" >>"$work/app.log" 2>&1 &
    app_pid=$!
    login=$(find_window '^Login$') || fail "no login dialog"
    activate "$login" || fail "the login dialog does not get the keyboard"
    [ -z "${1:-}" ] || shot "$1"
    # A user name, Tab to the password box, the password, Enter.
    xdotool type --delay 20 "manager"
    xdotool key Tab
    xdotool type --delay 20 "blueharps"
    xdotool key Return
    wait_for 100 bash -c '! xdotool search --onlyvisible --name "^Login$"' ||
        fail "the login dialog stays"
    main=$(find_window 'Kestrowan PQRS Candidates :') ||
        fail "the main window is not there after the login"
    activate "$main" || true
    # Process and Open Last are enabled once the gate has passed; the grid takes the keyboard.
    wait_for 50 bash -c "xdotool getactivewindow | grep -qx $main" || fail "no main window focus"
}

click() { # x y in the main window's client area; button
    xdotool mousemove --window "$main" "$1" "$2" click "${3:-1}"
}
# The program's visible windows; a menu that pops up is one more.
windows_shown() { xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | wc -l; }
more_windows_than() { [ "$(windows_shown)" -gt "$1" ]; }
# Opens the grid's menu at x y, then picks an entry with the keys given once the menu shows. A
# click that lands while a closing dialog still holds the program is asked again, a few times.
menu() {
    local x=$1 y=$2 before
    shift 2
    before=$(windows_shown)
    for _ in 1 2 3 4 5; do
        click "$x" "$y" 3
        if wait_for 20 more_windows_than "$before"; then
            xdotool key "$@"
            return 0
        fi
    done
    fail "no menu at $x $y"
}
# Where the first data row's cells are, with the window maximised under openbox (below the
# menu bar, the selectors and the search box).
row1_y=219
carrier_x=40
# Answers a save dialog titled $1 with the file $2.
save_as() {
    local dialog
    dialog=$(find_window "^$1\$") || fail "no dialog $1"
    activate "$dialog" || fail "the dialog $1 does not get the keyboard"
    xdotool key ctrl+a
    xdotool type --delay 5 "$2"
    xdotool key Return
}

start_and_login login-dialog
# Process from the menu bar, by its access keys.
xdotool key alt+r
xdotool key Return
wait_for 600 status_has "Process done for 2016" || fail "no end of the run in the status line"
done_line=$(grep '^status: Process done' "$work/app.log" | tr -d ',')
[[ "$done_line" =~ "$want results rows" ]] || fail "status line: $done_line, want $want rows"
[[ "$done_line" =~ "$want_lines list lines" ]] ||
    fail "status line: $done_line, want $want_lines list lines"
dump "$results" >"$work/gui.txt"
diff -u "$work/expected.txt" "$work/gui.txt" || fail "Process and pqrs-batch disagree"
shot main-after-process

# Edit the first row's carrier, Tab to its topic, edit it, Enter: that row changes, no other.
click "$carrier_x" "$row1_y"
xdotool type --delay 20 "Zeta Carrier"
xdotool key Tab
xdotool type --delay 20 "Zeta Topic"
xdotool key Return
awk -F'|' 'BEGIN{OFS="|"} NR==1 {$3="Zeta Topic"; $8="Zeta Carrier"} {print}' \
    "$work/expected.txt" >"$work/edited.txt"
edited() { dump "$results" | cmp -s - "$work/edited.txt"; }
wait_for 100 edited || { dump "$results" | diff -u "$work/edited.txt" - ; fail "Tab edit"; }

# Insert a row, type into it, Escape: nothing is added.
xdotool key Insert
xdotool type --delay 20 "ZZTEST01"
xdotool key Escape

# Save List by its shortcut, compared with the list the batch run wrote.
xdotool key ctrl+s
save_as "Save List" "$work/saved-list.txt"
wait_for 100 status_has "Saved" || fail "Save List did not save"
cmp "$work/batch.txt" "$work/saved-list.txt" || fail "the saved list differs from the text list"
[ "$(stat -c %a "$work/saved-list.txt")" = 600 ] || fail "the saved list is readable by others"

# Group by carrier from the row menu's first entry; then export through the menu's last two.
click "$carrier_x" "$row1_y"
menu "$carrier_x" "$row1_y" Down Return
menu 300 400 Up Return # Export to CSV...
save_as "Export to CSV" "$work/grid.csv"
wait_for 100 test -s "$work/grid.csv" || fail "no CSV export"
wait_for 50 bash -c '! xdotool search --onlyvisible --name "^Export to CSV$"' ||
    fail "the export dialog stays"
menu 300 400 Up Up Return # Export to Excel...
save_as "Export to Excel" "$work/grid.xlsx"
wait_for 100 test -s "$work/grid.xlsx" || fail "no Excel export"
wait_for 50 bash -c '! xdotool search --onlyvisible --name "^Export to Excel$"' ||
    fail "the export dialog stays"
shot grouped-grid

# The charts of the rows shown, then the text window's print preview; both kept as screenshots.
xdotool key ctrl+shift+c # View, Charts
charts=$(find_window '^Charts$') || fail "no chart window"
activate "$charts" || fail "the chart window does not get the keyboard"
shot charts
xdotool key Escape
wait_for 50 bash -c '! xdotool search --onlyvisible --name "^Charts$"' ||
    fail "the chart window stays"
activate "$main" || true
xdotool key ctrl+t # View, Show Text
text=$(find_window '^Information$') || fail "no text window"
activate "$text" || fail "the text window does not get the keyboard"
xdotool key alt+v # Print Preview
preview=$(find_window '^Print Preview$') || fail "no print preview"
activate "$preview" || fail "the print preview does not get the keyboard"
shot print-preview
xdotool key Escape
wait_for 50 bash -c '! xdotool search --onlyvisible --name "^Print Preview$"' ||
    fail "the print preview stays"
activate "$text" || fail "the text window does not get the keyboard back"
xdotool key alt+c # Close
wait_for 50 bash -c '! xdotool search --onlyvisible --name "^Information$"' ||
    fail "the text window stays"
activate "$main" || true
[ "$(stat -c %a "$work/grid.csv")$(stat -c %a "$work/grid.xlsx")" = 600600 ] ||
    fail "an export is readable by others"
# Both read back: the header, one group row per carrier with its count, and every row.
readback='
import csv, re, sys, openpyxl
if sys.argv[1].endswith(".csv"):
    # Codes come as formulas giving their text (="001"), which spreadsheets keep as text.
    rows = [[re.sub(r"^=\"(.*)\"$", r"\1", v) for v in r]
            for r in csv.reader(open(sys.argv[1], encoding="utf-8-sig", newline=""))]
else:
    rows = [["" if v is None else str(v) for v in r]
            for r in openpyxl.load_workbook(sys.argv[1]).active.iter_rows(values_only=True)]
assert rows[0] == ["InsuranceName", "PQRSTopic", "Measure", "ChartNumber", "CaseNumber",
                   "ClaimNumber", "Diagnosis", "ProcedureCode"], rows[0]
counted = 0
for r in rows[1:]:
    if r[0].startswith("InsuranceName: ") and not any(r[1:]):
        counted += int(r[0].rsplit("(", 1)[1].rstrip(")"))
    else:
        print("|".join([r[3], r[2], r[1], r[4], r[5], r[6], r[7], r[0]]))
print("counted", counted, file=sys.stderr)
'
for f in grid.csv grid.xlsx; do
    "$python" -c "$readback" "$work/$f" 2>"$work/$f.err" | sort >"$work/$f.rows" ||
        fail "$f does not read back: $(cat "$work/$f.err")"
    grep -qx "counted $want" "$work/$f.err" || fail "$f: group counts $(cat "$work/$f.err")"
    sort "$work/edited.txt" | diff -u - "$work/$f.rows" || fail "$f holds other rows"
done
# Nothing else reached the results file: the inserted row was not posted.
dump "$results" | cmp -s - "$work/edited.txt" || fail "the results file changed after the edit"

# Restart, log in, Open Last, copy the whole grid and compare.
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
start_and_login
# Open Last from the File menu, by its access keys.
xdotool key alt+f
xdotool key o
wait_for 100 status_has "Opened $want results rows from" || fail "Open Last: no status"
click 300 270 # into the grid
copied() {
    xdotool key ctrl+a ctrl+c
    timeout 5 xclip -o -selection clipboard >"$work/grid.tsv" 2>/dev/null
    [ "$(wc -l <"$work/grid.tsv")" -gt "$want" ]
}
wait_for 50 copied || fail "nothing copied from the grid"
# Columns of the grid: InsuranceName PQRSTopic Measure ChartNumber CaseNumber ClaimNumber
# Diagnosis ProcedureCode.
tail -n +2 "$work/grid.tsv" | awk -F'\t' 'BEGIN{OFS="|"} {print $4,$3,$2,$5,$6,$7,$8,$1}' \
    >"$work/grid.txt"
diff -u "$work/edited.txt" "$work/grid.txt" || fail "Open Last does not show the last run's rows"
# The search box (Ctrl+F) over every column: the grid keeps the rows of one carrier.
carrier=$(awk -F'|' 'NR==1 {print $8}' "$work/edited.txt")
grep -F "|$carrier" "$work/edited.txt" | sort >"$work/carrier.txt"
xdotool key ctrl+f
xdotool type --delay 10 "$carrier"
xdotool key Return
click 300 "$row1_y"
searched() {
    xdotool key ctrl+a ctrl+c
    timeout 5 xclip -o -selection clipboard >"$work/search.tsv" 2>/dev/null
    tail -n +2 "$work/search.tsv" |
        awk -F'\t' 'BEGIN{OFS="|"} {print $4,$3,$2,$5,$6,$7,$8,$1}' | sort |
        cmp -s - "$work/carrier.txt"
}
wait_for 50 searched || fail "the search for $carrier does not show its rows alone"
shot search
same=""
[ "$format" = sqlite ] || same="; the list and results file equal the stand-in's"
echo "e2e ($format): $want rows, $want_lines list lines; Process equals pqrs-batch, edits," \
    "list, exports, Open Last, menus and search agree$same; screenshots in $artefacts"
