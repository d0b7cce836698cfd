#!/usr/bin/env bash
# Builds into build/. Expects the dependencies that scripts/install-deps.sh installs.
#
#   scripts/build.sh            everything the tests need: the interface (Vite, build/ui), the native
#                               shell with its unit tests (CMake, build/cmake), the desktop shell's test
#                               build (build/cmake-test: the WebDriver automation switch and a test CA,
#                               for the desktop end-to-end tests), and type checks of the TypeScript of
#                               the interface, the sandbox server and the end-to-end tests
#   scripts/build.sh --release  only what `make run` runs: the interface and a Release build of the
#                               desktop program (build/release/kestrin-ui)
#
# CMAKE_BUILD_TYPE (default Debug) selects the native build type of the full build. The full build treats
# warnings in the project's own code as errors (KESTRIN_WERROR); the release build does not, so that a newer
# compiler's new warning does not stop `make run`.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

release=0
case "${1:-}" in
  "") ;;
  --release) release=1 ;;
  *)
    echo "build: unknown argument '$1' (expected --release)" >&2
    exit 2
    ;;
esac

jobs="$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)"
phase() { echo "== build: $*"; }

# One version number: CMake's project() (it also feeds the shell's identity). package.json follows it.
version="$(sed -n 's/^ *VERSION \([0-9][0-9.]*\)$/\1/p' CMakeLists.txt | head -n 1)"
if [[ -n $version && "$(node -p 'require("./package.json").version')" != "$version" ]]; then
  phase "version $version (from CMakeLists.txt) into package.json"
  npm version "$version" --no-git-tag-version --allow-same-version >/dev/null
fi

# The interface first: the native build embeds the files of build/ui.
phase "interface (vite build -> build/ui)"
npx vite build --config ui/vite.config.ts

if ((release)); then
  phase "desktop program, Release (cmake -> build/release)"
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
  cmake --build build/release --parallel "$jobs" --target kestrin-ui
  phase "done"
  exit 0
fi

phase "native shell (cmake -> build/cmake)"
cmake -S . -B build/cmake -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-Debug}" -DKESTRIN_WERROR=ON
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
  -DKESTRIN_TEST_BUILD=ON -DKESTRIN_TEST_CA="$PWD/build/test-ca/ca.pem" -DKESTRIN_WERROR=ON
cmake --build build/cmake-test --parallel "$jobs" --target kestrin-ui

# The native unit tests again, built by clang with sanitizers: all of them with AddressSanitizer and
# UndefinedBehaviorSanitizer, and those of the fetch, the dispatcher and the worker pool (the code that
# runs on several threads) with ThreadSanitizer. scripts/test.sh runs them.
sanitized_build() {
  local tree="$1" sanitizers="$2"
  shift 2
  CC=clang CXX=clang++ cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    -DKESTRIN_SANITIZE="$sanitizers" -DKESTRIN_WERROR=ON >/dev/null
  cmake --build "$tree" --parallel "$jobs" --target "$@"
}
phase "native tests with AddressSanitizer + UndefinedBehaviorSanitizer (clang -> build/asan)"
sanitized_build build/asan address,undefined kestrin_utf8_test kestrin_core_assets_test \
  kestrin_core_generated_table_test kestrin_core_commands_test kestrin_core_dispatch_test kestrin_http_test \
  native_http_fetch_test http_ca_bundle_test kestrin_shell_test kestrin_gtk_test
phase "fetch, dispatch and worker-pool tests with ThreadSanitizer (clang -> build/tsan)"
sanitized_build build/tsan thread kestrin_core_commands_test kestrin_core_dispatch_test native_http_fetch_test

phase "type checks (tsc: ui, sandbox, e2e)"
npx tsc -p ui
npx tsc -p sandbox
npx tsc -p e2e

phase "done"
