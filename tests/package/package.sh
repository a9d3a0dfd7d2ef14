#!/usr/bin/env bash
# Builds the Debian package from the build folder BUILD, checks it with lintian and the desktop
# and AppStream validators, unpacks it into a throw-away root and runs the installed programs:
# each one's --version, a demo practice written by the installed pqrs-demo and searched by the
# installed pqrs-batch, and the installed measure list loaded by the installed
# pqrs-import-measures. A file missing from the package fails here.
# usage: package.sh BUILD VERSION WORK [CPACK]
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
work=$3
cpack=${4:-cpack}
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
arch=$(dpkg --print-architecture)
deb="$work/out/kestrowan-pqrs_${version}_${arch}.deb"
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
[ -f "$deb" ] || fail "no $deb; cpack wrote: $(ls "$work/out")"

# Dependencies come from dpkg-shlibdeps, with versions.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6printsupport6 libsqlite3-0 libc6; do
    grep -Eq "(^|, )$lib( \(>= [^)]+\))?(,|$)" <<< "$depends" || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"

# lintian: no errors, and no warning but those kept here with the reason for each (none today;
# the informational hardening tags are not warnings).
kept_warnings=()
lintian_status=0
lintian --tag-display-limit 0 "$deb" > "$work/lintian.log" 2>&1 || lintian_status=$?
sed 's/^/  lintian: /' "$work/lintian.log"
[ "$lintian_status" -eq 0 ] || fail "lintian reports errors or did not run (status $lintian_status)"
while read -r line; do
    tag=$(awk '{print $3}' <<< "$line")
    printf '%s\n' "${kept_warnings[@]+"${kept_warnings[@]}"}" | grep -qx "$tag" ||
        fail "lintian warning not kept: $line"
done < <(grep '^W: ' "$work/lintian.log" || true)

root="$work/root"
dpkg -x "$deb" "$root"
usr="$root/usr"
for file in \
    share/applications/com.kestrowan.pqrs.desktop \
    share/metainfo/com.kestrowan.pqrs.metainfo.xml \
    share/icons/hicolor/scalable/apps/com.kestrowan.pqrs.svg \
    share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/com.kestrowan.pqrs.png \
    share/man/man1/{pqrs-finder,pqrs-batch,pqrs-import-measures,pqrs-demo,pqrs-genpractice}.1.gz \
    share/doc/kestrowan-pqrs/copyright share/doc/kestrowan-pqrs/changelog.gz; do
    [ -s "$usr/$file" ] || fail "the package lacks /usr/$file"
done
# Every file of the measure lists in the source tree is in the package, byte for byte.
measures_src=$(cd "$(dirname "$0")/../../tools/measures" && pwd)
while IFS= read -r -d '' file; do
    name=${file#"$measures_src"/}
    cmp -s "$file" "$usr/share/kestrowan-pqrs/measures/$name" ||
        fail "the package lacks /usr/share/kestrowan-pqrs/measures/$name or differs"
done < <(find "$measures_src" -type f -print0)
desktop-file-validate "$usr/share/applications/com.kestrowan.pqrs.desktop" ||
    fail "desktop entry not valid"
appstreamcli validate --no-net "$usr/share/metainfo/com.kestrowan.pqrs.metainfo.xml" ||
    fail "AppStream metadata not valid"
grep -q "<release version=\"$version\"" "$usr/share/metainfo/com.kestrowan.pqrs.metainfo.xml" ||
    fail "AppStream release is not $version"

# The installed programs, not the build tree's: their own version, then real work.
export XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen
for program in pqrs-finder pqrs-batch pqrs-import-measures pqrs-demo pqrs-genpractice; do
    [ -x "$usr/bin/$program" ] || fail "the package lacks /usr/bin/$program"
    said=$("$usr/bin/$program" --version) || fail "$program --version failed"
    [ "$said" = "$program $version" ] || fail "$program --version says '$said'"
done
# The caption reads the version block of the program's own file: stripping must keep it.
readelf -p .kestrowan_version "$usr/bin/pqrs-finder" 2> /dev/null |
    grep -q "StringFileInfo.040904E4.FileVersion=$version" ||
    fail "the installed pqrs-finder lost its version block"
"$usr/bin/pqrs-demo" "$work/demo" --format adt > /dev/null || fail "installed pqrs-demo failed"
"$usr/bin/pqrs-batch" --practice "$work/demo/practice" --root "$work/demo/root" --year 2016 \
    --list "$work/candidates.txt" 2> "$work/batch.log" ||
    { cat "$work/batch.log" >&2; fail "installed pqrs-batch failed"; }
lines=$(wc -l < "$work/candidates.txt")
[ "$lines" -gt 1 ] || fail "installed pqrs-batch wrote no list lines"
grep -q "results rows" "$work/batch.log" || fail "no summary line: $(cat "$work/batch.log")"
# A claims year writes its measure table from the code list the package installed.
"$usr/bin/pqrs-batch" --practice "$work/demo/practice" --root "$work/demo/root" --year 2025 \
    --list "$work/claims.txt" 2> "$work/claims.log" ||
    { cat "$work/claims.log" >&2; fail "installed pqrs-batch --year 2025 failed"; }
grep -q "code list .*/usr/share/kestrowan-pqrs/measures/cms-claims/2025-claims-single-source.csv" \
    "$work/claims.log" ||
    fail "the installed pqrs-batch did not read the installed 2025 list: $(cat "$work/claims.log")"
[ "$(wc -l < "$work/claims.txt")" -gt 1 ] || fail "installed pqrs-batch found nothing in 2025"
imported=$("$usr/bin/pqrs-import-measures" --format adt \
    "$usr/share/kestrowan-pqrs/measures/measure-codes-2017-claims.csv" "$work/measures.adt") ||
    fail "installed pqrs-import-measures failed on the installed list"
grep -Eq "^[1-9][0-9]* rows imported" <<< "$imported" || fail "import said: $imported"
echo "PASS: $(basename "$deb"), $lines list lines from the installed pqrs-batch"
