#!/usr/bin/env bash
# Checks an ELF program for the distribution's hardening, as Debian's hardening-check does, from its headers
# (readelf, binutils): position-independent executable, full RELRO (a read-only relocation segment and
# immediate binding), the stack protector (__stack_chk_fail) and _FORTIFY_SOURCE (checked libc functions,
# __*_chk). Stack-clash protection leaves no mark in the file; CMakeLists.txt sets it with the others.
#
#   scripts/hardening-check.sh PROGRAM     exit status 0 when every check passes; each failure is printed
set -euo pipefail

program="${1:?usage: hardening-check.sh PROGRAM}"
header="$(readelf -h -W "$program")"
segments="$(readelf -l -W "$program")"
dynamic="$(readelf -d -W "$program")"
symbols="$(readelf --dyn-syms -W "$program")"

failed=0
check() {
  local what="$1"
  shift
  if "$@"; then
    echo "hardening: $what: yes"
  else
    echo "hardening: $what: NO" >&2
    failed=1
  fi
}
check "position-independent executable" grep -Eq 'Type:[[:space:]]+DYN' <<<"$header"
check "position-independent executable (PIE flag)" grep -Eq 'FLAGS_1.*PIE' <<<"$dynamic"
check "read-only relocations" grep -q 'GNU_RELRO' <<<"$segments"
check "immediate binding" grep -Eq '\(BIND_NOW\)|FLAGS.*BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic"
check "stack protector" grep -q '__stack_chk_fail' <<<"$symbols"
check "fortified libc functions" grep -Eq ' __[a-z0-9_]+_chk(@|$)' <<<"$symbols"
exit "$failed"
