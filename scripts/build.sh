#!/usr/bin/env bash
# Builds everything into build/: the interface (Vite, build/ui), the native
# shell (CMake, build/cmake), the desktop shell's test build (build/cmake-test:
# the WebDriver automation switch and a test CA, for the desktop end-to-end
# tests), and type-checks the TypeScript of the interface, the sandbox server
# and the end-to-end tests. Expects the dependencies that
# scripts/install-deps.sh installs.
#
# CMAKE_BUILD_TYPE (default Debug) selects the native build type.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

jobs="$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)"
phase() { echo "== build: $*"; }

# The interface first: the native build embeds the files of build/ui.
phase "interface (vite build -> build/ui)"
npx vite build --config ui/vite.config.ts

phase "native shell (cmake -> build/cmake)"
cmake -S . -B build/cmake -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-Debug}"
cmake --build build/cmake --parallel "$jobs"

# A CA of the tests' own, name-constrained to the one address the desktop tests serve HTTPS on
# (127.0.0.2), and certificates it signed: server.pem for 127.0.0.2, and outside.pem for 127.0.0.3,
# outside the constraint, which the test build must refuse. Made once; the CA's private key exists only
# while they are signed, in a temporary folder, so nothing can sign with the CA later.
make_test_ca() {
  local dir=build/test-ca
  if [[ -f $dir/ca.pem && -f $dir/server.pem && -f $dir/server.key && -f $dir/outside.pem && ! -e $dir/ca.key ]] &&
    openssl x509 -in "$dir/ca.pem" -noout -ext nameConstraints 2>/dev/null | grep -q 'IP:127.0.0.2/255.255.255.255'; then
    return
  fi
  rm -rf "$dir"
  mkdir -p "$dir"
  local work
  work="$(mktemp -d)"
  local ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  openssl req -x509 "${ec[@]}" -keyout "$work/ca.key" -out "$dir/ca.pem" -days 3650 \
    -subj "/CN=Kestrin DB test CA" \
    -addext "basicConstraints=critical,CA:TRUE,pathlen:0" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -addext "nameConstraints=critical,permitted;IP:127.0.0.2/255.255.255.255"
  local name address
  for name in server outside; do
    address=127.0.0.2
    [[ $name == outside ]] && address=127.0.0.3
    openssl req "${ec[@]}" -keyout "$dir/$name.key" -out "$work/$name.csr" -subj "/CN=$address"
    printf '%s\n' "subjectAltName=IP:$address" "basicConstraints=CA:FALSE" \
      "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" >"$work/$name.ext"
    openssl x509 -req -in "$work/$name.csr" -CA "$dir/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
      -CAserial "$work/ca.srl" -days 3650 -extfile "$work/$name.ext" -out "$dir/$name.pem"
  done
  rm -rf "$work"
}

# Only the executable: the unit tests are built and run in build/cmake.
phase "desktop shell test build (cmake -> build/cmake-test)"
make_test_ca
cmake -S . -B build/cmake-test -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-Debug}" -DBUILD_TESTING=OFF \
  -DKESTRIN_TEST_BUILD=ON -DKESTRIN_TEST_CA="$PWD/build/test-ca/ca.pem"
cmake --build build/cmake-test --parallel "$jobs" --target kestrin-ui

phase "type checks (tsc: ui, sandbox, e2e)"
npx tsc -p ui
npx tsc -p sandbox
npx tsc -p e2e

phase "done"
