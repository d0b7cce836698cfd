#!/usr/bin/env bash
# Runs every test suite, even when an earlier one fails, then says which
# failed. Exits non-zero when any did. Expects a finished scripts/build.sh.
#
#   native       CTest (GoogleTest) in build/cmake
#   native-asan  the same tests built with AddressSanitizer + UndefinedBehaviorSanitizer (build/asan)
#   native-tsan  the fetch, dispatch and worker-pool tests built with ThreadSanitizer (build/tsan)
#   fuzz         each libFuzzer harness for FUZZ_SECONDS (default 30) over its corpus in the repository
#   unit         Vitest: ui/**/*.test.ts(x) and sandbox/**/*.test.ts
#   e2e          Vitest + Chromium: e2e/**/*.e2e.test.ts against build/ui
#   desktop      Vitest + WebKitWebDriver: e2e/desktop/*.e2e.test.ts against the test
#                build of the desktop shell (build/cmake-test/kestrin-ui), in Xvfb
#   package-deb  the Debian package (scripts/package.sh deb) checked by lintian and appstreamcli, installed
#                with dpkg -i into a minimal Debian 12 folder (debootstrap, made once and kept in
#                ~/.cache/kestrin), its program started in Xvfb: e2e/packages/deb.test.sh
#   package-extension  the browser extension (scripts/package.sh extension) in Chromium with a window,
#                in Xvfb: e2e/packages/*.e2e.test.ts
#   real         Vitest (+ Chromium): e2e/real/*.test.ts, the sandbox side by side with the
#                real Weaviate server releases (the conformance suite against each, the generated
#                suite and the workbench's browser flows against the newest); needs the servers built
#                by install-deps.sh --test: without the newest the suite is skipped, without an older
#                one its part is; on CI (CI=true) a missing release fails the run
set -uo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

passed=()
failed=()

suite() {
  local name="$1"
  shift
  local start=$SECONDS
  echo "== test: $name: $*"
  if "$@"; then
    passed+=("$name")
    echo "== test: $name passed ($((SECONDS - start)) s)"
  else
    failed+=("$name")
    echo "== test: $name FAILED ($((SECONDS - start)) s)"
  fi
}

# ctest in a build tree; extra arguments select tests.
native_tests() {
  local tree="$1"
  shift
  # Without a configured build tree CTest would find nothing and still succeed.
  if [[ ! -f $tree/CTestTestfile.cmake ]]; then
    echo "$tree is not configured: run scripts/build.sh first" >&2
    return 1
  fi
  ctest --test-dir "$tree" --output-on-failure --no-tests=error "$@"
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# ignore_noninstrumented_modules: the C library calls (memcmp, operator new, ...) that a library built
# without ThreadSanitizer makes are not checked (see scripts/tsan.supp); our own code's are.
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$PWD/scripts/tsan.supp}"

suite native native_tests build/cmake
# kestrin-ui itself is not built there: only the unit tests.
suite native-asan native_tests build/asan --parallel 2 -E '^kestrin_ui\.'
suite native-tsan native_tests build/tsan -L threads
suite fuzz bash scripts/fuzz.sh "${FUZZ_SECONDS:-30}"
suite unit npx vitest run
suite e2e npx vitest run --config e2e/vitest.config.ts
# xvfb-run -a picks a free display number and stops its Xvfb afterwards.
suite desktop xvfb-run -a -s "-screen 0 1400x900x24 -nolisten tcp" npx vitest run --config e2e/desktop/vitest.config.ts
# scripts/build.sh makes no package: each suite makes the one it tests.
suite package-deb sh -c 'bash scripts/package.sh deb && bash e2e/packages/deb.test.sh'
suite package-extension sh -c 'bash scripts/package.sh extension &&
  xvfb-run -a -s "-screen 0 1400x900x24 -nolisten tcp" npx vitest run --config e2e/packages/vitest.config.ts'

# shellcheck source=weaviate-server.sh
source scripts/weaviate-server.sh
mapfile -t weaviate_missing < <(weaviate_missing_versions)
for version in "${weaviate_missing[@]}"; do
  echo "== test: real: $(weaviate_missing_line "$version")"
done
if [[ -x "$weaviate_binary" ]]; then
  suite real npx vitest run --config e2e/real/vitest.config.ts
else
  echo "== test: real skipped"
fi
# On CI every listed release must be there.
if [[ "${CI:-}" == true ]] && ((${#weaviate_missing[@]} > 0)); then
  failed+=(real-releases)
fi

echo
if ((${#failed[@]} > 0)); then
  echo "== test: failed suites: ${failed[*]}"
  echo "suites: ${#passed[@]} passed, ${#failed[@]} failed"
  exit 1
fi
echo "== test: all suites passed: ${passed[*]}"
echo "suites: ${#passed[@]} passed, ${#failed[@]} failed"
