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

# A CA of the tests' own and a server certificate for 127.0.0.2 signed by it, made once: the
# desktop tests serve HTTPS with it, and only the test build trusts the CA.
make_test_ca() {
  local dir=build/test-ca
  if [[ -f $dir/ca.pem && -f $dir/server.pem && -f $dir/server.key ]]; then
    return
  fi
  mkdir -p "$dir"
  local ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  openssl req -x509 "${ec[@]}" -keyout "$dir/ca.key" -out "$dir/ca.pem" -days 3650 \
    -subj "/CN=Kestrin DB test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
  openssl req "${ec[@]}" -keyout "$dir/server.key" -out "$dir/server.csr" -subj "/CN=127.0.0.2"
  printf '%s\n' "subjectAltName=IP:127.0.0.2" "basicConstraints=CA:FALSE" \
    "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" >"$dir/server.ext"
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
    -days 3650 -extfile "$dir/server.ext" -out "$dir/server.pem"
  rm -f "$dir/server.csr" "$dir/server.ext" "$dir/ca.srl"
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
