#!/usr/bin/env bash
# Makes sure the local CUPS scheduler runs and offers a PDF printer that the printing tests
# print to. Safe to run again and again; needs root (it starts cupsd and adds a printer).
#
# The printer writes each job as a PDF to $KESTROWAN_PDF_DIR, the file named after the job's
# title and ending in job_<id>.pdf.
set -euo pipefail

printer=${KESTROWAN_PRINTER:-KestrowanPDF}
outdir=${KESTROWAN_PDF_DIR:-/var/spool/kestrowan-pdf}
# cups-pdf reads cups-pdf-<instance>.conf for a device URI of cups-pdf:/<instance>.
instance=kestrowan
conf=/etc/cups/cups-pdf-$instance.conf

fail() {
    echo "start-cups.sh: $*" >&2
    exit 1
}

[ "$(id -u)" = 0 ] || fail "must run as root to start cupsd and add a printer"
for tool in cupsd lpadmin lpstat cupsenable cupsaccept; do
    command -v "$tool" >/dev/null 2>&1 || PATH=$PATH:/usr/sbin
    command -v "$tool" >/dev/null 2>&1 || fail "$tool not found (install the Debian package cups)"
done
[ -x /usr/lib/cups/backend/cups-pdf ] ||
    fail "the cups-pdf backend is missing (install printer-driver-cups-pdf)"
ppd=
for candidate in /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd /usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd; do
    if [ -r "$candidate" ]; then
        ppd=$candidate
        break
    fi
done
[ -n "$ppd" ] || fail "no CUPS-PDF PPD under /usr/share/ppd/cups-pdf"

mkdir -p "$outdir"
chmod 1777 "$outdir"
wanted="# Written by start-cups.sh for the printer $printer.
Out $outdir
AnonDirName $outdir
Label 2
Grp lp
UserUMask 0022
AnonUMask 0022
"
if [ ! -f "$conf" ] || [ "$(cat "$conf")" != "$(printf '%s' "$wanted")" ]; then
    printf '%s' "$wanted" >"$conf"
fi

scheduler_running() {
    lpstat -r 2>/dev/null | grep -q "is running"
}

if ! scheduler_running; then
    mkdir -p /run/cups
    cupsd || fail "cupsd did not start (see /var/log/cups/error_log)"
    for _ in $(seq 1 100); do
        scheduler_running && break
        sleep 0.2
    done
    scheduler_running || fail "cupsd started but does not answer (see /var/log/cups/error_log)"
fi

if ! lpstat -p "$printer" >/dev/null 2>&1; then
    lpadmin -p "$printer" -v "cups-pdf:/$instance" -P "$ppd" -D "Kestrowan test PDF printer" ||
        fail "lpadmin could not add $printer"
fi
# Ghostscript's PostScript step loses the text of the fonts Qt embeds, so the PDF could not
# be searched; cairo keeps it.
lpadmin -p "$printer" -o pdftops-renderer-default=pdftocairo ||
    fail "lpadmin could not set the PostScript renderer of $printer"
cupsenable "$printer" || fail "cannot enable $printer"
cupsaccept "$printer" || fail "cannot make $printer accept jobs"
lpstat -p "$printer" | grep -q "enabled" || fail "$printer is not enabled"

echo "printer: $printer"
echo "output: $outdir/<title>...job_<id>.pdf"
echo "jobs: lpstat -W completed -o $printer"
