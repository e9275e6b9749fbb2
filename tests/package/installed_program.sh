#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a temporary root and starts the
# installed copy with a fresh home: its folder cannot be written, so the ini
# file and a new standard database must appear in the user's data folder, and
# nothing beside the program.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
chmod 755 "$work"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
deb=$(ls "$work"/package/castrel_*.deb)
dpkg-deb --field "$deb" Depends | grep -q qt6-translations-l10n || { echo "package lacks its dependencies"; exit 1; }
dpkg-deb -x "$deb" "$work/root"
root="$work/root/usr"
program_dir="$root/lib/castrel"
for f in bin/castrel bin/castrel-tool lib/castrel/skin/Blue.SKN lib/castrel/Payout.fr3 lib/castrel/Income.fr3 \
         share/applications/castrel.desktop share/icons/hicolor/scalable/apps/castrel.svg; do
  [ -e "$root/$f" ] || { echo "not installed: $f"; exit 1; }
done
grep -q '^Name\[zh_CN\]=.*用车账本' "$root/share/applications/castrel.desktop" \
  || { echo "desktop entry without its Chinese name"; exit 1; }
chmod -R a-w "$program_dir"

# Started as someone who cannot write the program's folder: an ordinary user
# when the tests run as one, else the nobody account.
home="$work/home"
runtime="$work/runtime"
mkdir -p "$home" "$runtime"
chmod 700 "$runtime"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown 65534:65534 "$home" "$runtime"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
run() {
  env -i HOME="$home" XDG_RUNTIME_DIR="$runtime" PATH=/usr/bin:/bin LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen \
    "${as_user[@]}" "$@"
}

out=$(run "$root/bin/castrel" --data-location)
data="$home/.local/share/Castrel"
expected=$(printf '%s\n%s' "$data/Tesmira.ini" "$data/Tesmira.mdb")
[ "$out" = "$expected" ] || { printf 'data location:\n%s\nexpected:\n%s\n' "$out" "$expected"; exit 1; }
[ -f "$data/Tesmira.mdb" ] || { echo "no database in $data"; exit 1; }
if ls "$program_dir"/Tesmira.* >/dev/null 2>&1; then echo "data written beside the program"; exit 1; fi
# The new database is the standard one: layout current, ledger clean.
run "$root/bin/castrel-tool" check "$data/Tesmira.mdb"
# A second start finds it again, also with no display at all (from a script
# or over ssh).
[ "$(run "$root/bin/castrel" --data-location)" = "$expected" ]
headless=$(env -i HOME="$home" XDG_RUNTIME_DIR="$runtime" PATH=/usr/bin:/bin LC_ALL=C.UTF-8 \
  "${as_user[@]}" "$root/bin/castrel" --data-location) || { echo "--data-location failed without a display"; exit 1; }
[ "$headless" = "$expected" ] || { printf 'without a display:\n%s\n' "$headless"; exit 1; }
echo "installed program keeps its data in $data"
