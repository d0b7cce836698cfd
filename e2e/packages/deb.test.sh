#!/usr/bin/env bash
# Test of the desktop package (build/packages/kestrin-db_*.deb, made by scripts/package.sh deb):
#   - lintian reports no error, the metainfo passes appstreamcli's validation, the package
#     depends on WebKitGTK 4.1, libcurl and the interface's fonts, and its program is hardened
#     (scripts/hardening-check.sh: PIE, full RELRO, stack protector, _FORTIFY_SOURCE);
#   - `dpkg -i` installs it into a minimal Debian 12 (scripts/debian-root.sh: the essential packages
#     and the package's dependencies), and the installed /usr/bin/kestrin-ui, started in a virtual
#     display, opens its window "Kestrin DB" of 1280 x 800 with WebKit's web process behind it.
# When no Debian mirror is reachable, the package is installed on this machine instead and removed
# afterwards (refused when a kestrin-db is installed here already).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/../.."
# shellcheck source=../../scripts/debian-root.sh
source scripts/debian-root.sh

say() { echo "deb-test: $*"; }
fail() {
  echo "deb-test: FAIL: $*" >&2
  exit 1
}

debs=(build/packages/kestrin-db_*.deb)
[[ -f ${debs[0]} ]] || fail "no build/packages/kestrin-db_*.deb: run scripts/package.sh deb first"
deb="${debs[0]}"

work="$(mktemp -d /tmp/kestrin-deb-test.XXXXXX)"
program_pid=""
xvfb_pid=""
installed_on_host=0
cleanup() {
  [[ -n $program_pid ]] && { as_root kill "$program_pid" 2>/dev/null || true; wait "$program_pid" 2>/dev/null || true; }
  [[ -n $xvfb_pid ]] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
  ((installed_on_host)) && as_root dpkg --purge kestrin-db >/dev/null
  as_root rm -rf "$work"
}
trap cleanup EXIT

# --- The package's files and fields -------------------------------------------------------------

say "lintian $deb"
lintian --fail-on error "$deb"

dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$work" ./usr/share/metainfo/com.kestrin.ui.metainfo.xml
appstreamcli validate --no-net "$work/usr/share/metainfo/com.kestrin.ui.metainfo.xml"

depends="$(deb_dependency_names "$deb")"
for name in libwebkit2gtk-4.1-0 libcurl4 fonts-inter fonts-noto-color-emoji; do
  [[ ,$depends, == *,$name,* ]] || fail "the package does not depend on $name (Depends: $depends)"
done

# Its license and home page are stated.
[[ -n "$(dpkg-deb -f "$deb" Homepage)" ]] || fail "the package has no Homepage field"
grep -q '<project_license>Apache-2.0</project_license>' "$work/usr/share/metainfo/com.kestrin.ui.metainfo.xml" ||
  fail "the metainfo does not state the Apache License 2.0"
dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$work" ./usr/share/doc/kestrin-db/copyright
grep -q 'Apache License, Version 2.0' "$work/usr/share/doc/kestrin-db/copyright" || fail "the copyright file does not state the license"

# The program is built with the distribution's hardening flags.
dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$work" ./usr/bin/kestrin-ui
bash scripts/hardening-check.sh "$work/usr/bin/kestrin-ui" || fail "the packaged program lacks hardening (see above)"

# --- Installed, in a virtual display --------------------------------------------------------------

start_xvfb "$work" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"

if debian_mirror_reachable; then
  root="$(debian_root "$deb")"
  say "dpkg -i in a Debian 12 root ($root)"
  debian_root_run "$root" "$work/root" sh -c 'mkdir -p /tmp/install && cat >/tmp/install/kestrin-db.deb && dpkg -i /tmp/install/kestrin-db.deb' <"$deb"
  debian_root_run "$root" "$work/root" /usr/bin/kestrin-ui >"$work/program.log" 2>&1 &
  program_pid=$!
else
  say "no Debian mirror at $debian_mirror: installing on this machine"
  if dpkg-query -W kestrin-db >/dev/null 2>&1; then
    fail "kestrin-db is installed on this machine; the test does not replace it"
  fi
  installed_on_host=1
  as_root dpkg -i "$deb"
  /usr/bin/kestrin-ui >"$work/program.log" 2>&1 &
  program_pid=$!
fi

window="$(wait_for_window 120)" ||
  fail "no window 'Kestrin DB' within 120 s; the program said: $(cat "$work/program.log")"
geometry="$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')"
[[ $geometry == 1280x800 ]] || fail "the window is $geometry, not 1280x800"

# The interface runs in WebKit's web process, which the window starts for its page.
descendants() {
  local child
  for child in $(pgrep -P "$1"); do
    echo "$child"
    descendants "$child"
  done
}
has_web_process() {
  local pid
  for pid in $(descendants "$program_pid"); do
    [[ "$(cat "/proc/$pid/comm" 2>/dev/null)" == WebKitWebProces* ]] && return 0
  done
  return 1
}
for ((i = 0; i < 600; i++)); do
  has_web_process && break
  sleep 0.1
done
has_web_process ||
  fail "the window opened but no WebKit web process started; the program said: $(cat "$work/program.log")"
kill -0 "$program_pid" 2>/dev/null || fail "the program ended after opening its window: $(cat "$work/program.log")"
say "the installed program opened its window ($geometry) with its web process"
