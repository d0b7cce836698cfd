#!/usr/bin/env bash
# Start-up of the installed desktop program against the built one: the time from process start to
# its visible window "Kestrin DB", for /usr/bin/kestrin-ui installed from the Debian package into the
# minimal Debian 12 folder of the package test (scripts/debian-root.sh), and for build/release/kestrin-ui
# on this machine, in turns, in one virtual display. Release builds have no first-paint probe, so the
# window's appearance is what both are timed by. Also prints the package sizes.
#
#   bench/startup/installed.sh [runs]      (npm run bench:startup-installed; default 10 runs of each)
#
# Expects scripts/package.sh deb (the package and build/release); needs root or sudo, and a Debian
# mirror the first time the Debian folder is made.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
# shellcheck source=../../scripts/debian-root.sh
source scripts/debian-root.sh

runs="${1:-10}"
debs=(build/packages/kestrin-db_*.deb)
built=build/release/kestrin-ui
if [[ ! -f ${debs[0]} || ! -x $built ]]; then
  echo "bench: run scripts/package.sh deb first (needs build/packages/kestrin-db_*.deb and $built)" >&2
  exit 1
fi
deb="${debs[0]}"

work="$(mktemp -d /tmp/kestrin-startup-installed.XXXXXX)"
xvfb_pid=""
program_pid=""
stop_program() {
  [[ -n $program_pid ]] || return 0
  as_root kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
}
cleanup() {
  stop_program
  [[ -n $xvfb_pid ]] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
  as_root rm -rf "$work"
}
trap cleanup EXIT

root="$(debian_root "$deb")"
debian_root_run "$root" "$work/root" sh -c 'cat >/tmp/kestrin-db.deb && dpkg -i /tmp/kestrin-db.deb >/dev/null' <"$deb"
start_xvfb "$work"

# One start: prints the milliseconds from the spawn to the visible window, then stops the program.
time_start() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  program_pid=$!
  wait_for_window 120 >/dev/null || { echo "bench: no window from $*" >&2; return 1; }
  end=$(date +%s%N)
  stop_program
  echo $(((end - start) / 1000000))
}

median() { LC_ALL=C sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

installed=(debian_root_run "$root" "$work/root" /usr/bin/kestrin-ui)
# One warm-up start of each, not counted (file caches, font caches).
time_start "$built" >/dev/null
time_start "${installed[@]}" >/dev/null
built_ms=()
installed_ms=()
for ((i = 0; i < runs; i++)); do
  built_ms+=("$(time_start "$built")")
  installed_ms+=("$(time_start "${installed[@]}")")
done

built_median="$(printf '%s\n' "${built_ms[@]}" | median)"
installed_median="$(printf '%s\n' "${installed_ms[@]}" | median)"
echo "start to window, built     ($built): median ${built_median} ms of ${built_ms[*]}"
echo "start to window, installed (/usr/bin/kestrin-ui in Debian 12): median ${installed_median} ms of ${installed_ms[*]}"
awk -v a="$installed_median" -v b="$built_median" 'BEGIN { printf "ratio installed / built: %.2f\n", a / b }'
echo "package: $deb $(stat -c %s "$deb") bytes, installed size $(dpkg-deb --field "$deb" Installed-Size) KiB"
for zip in build/packages/kestrin-db-extension-*.zip; do
  [[ -f $zip ]] && echo "extension: $zip $(stat -c %s "$zip") bytes"
done
