#!/usr/bin/env bash
# Start-up benchmark of the desktop shell: from process start to the first painted frame of the
# interface, against the smallest WebKitGTK program that shows a page the same way
# (bench/startup/minimal.cpp); also the executable's size and its resident memory when idle.
#
#   bench/startup/run.sh [runs]      (npm run bench:startup; default 10 runs of each)
#
# Builds a Release tree with the test switches (build/cmake-bench: the first-paint probe exists only
# in test builds) and runs under xvfb-run when there is no display. Expects build/ui.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."

runs="${1:-10}"
tree=build/cmake-bench

if [[ ! -f build/ui/index.html ]]; then
  echo "bench: build/ui is missing: run scripts/build.sh (or npm run build:ui) first" >&2
  exit 1
fi

echo "== bench: building $tree (Release, test switches)"
cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKESTRIN_TEST_BUILD=ON >/dev/null
cmake --build "$tree" --parallel 2 --target kestrin-ui kestrin-startup-minimal

measure=(npx tsx bench/startup/measure.ts --tree "$tree" --runs "$runs")
if [[ -n "${DISPLAY:-}" ]]; then
  "${measure[@]}"
else
  xvfb-run -a -s "-screen 0 1400x900x24 -nolisten tcp" "${measure[@]}"
fi
