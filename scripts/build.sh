#!/usr/bin/env bash
# Builds everything into build/: the interface (Vite, build/ui), the native
# shell (CMake, build/cmake), and type-checks the TypeScript of the interface,
# the sandbox server and the end-to-end tests. Expects the dependencies that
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

phase "type checks (tsc: ui, sandbox, e2e)"
npx tsc -p ui
npx tsc -p sandbox
npx tsc -p e2e

phase "done"
