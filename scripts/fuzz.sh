#!/usr/bin/env bash
# Builds the libFuzzer harnesses of the native shell with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in build/fuzz, then runs each one for a while.
#
#   scripts/fuzz.sh [SECONDS]    seconds per harness, default 60
#
# Harnesses: fuzz_lookup_asset (request paths), fuzz_request_argument (bytes read as JSON, then as the
# argument of native_http_fetch), and the parsers of what a server sends: fuzz_response_head (reply header
# lines), fuzz_url (URLs, also those of redirects) and fuzz_utf8 (the decoder of reply bodies). Each lives in
# src/*/fuzz/ with its dictionary and seeds, and keeps its growing corpus in build/fuzz/corpus/NAME, seeded
# from src/*/fuzz/corpus/NAME; a crash, sanitizer report, hang (-timeout) or failed check leaves its input in
# build/fuzz/artifacts/ and makes the script fail. Needs clang and libclang-rt (scripts/install-deps.sh --test)
# and the built interface in build/ui (the build embeds it).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz: SECONDS must be a positive whole number, not '$seconds'" >&2
  exit 2
fi

tree=build/fuzz
harnesses=(fuzz_lookup_asset fuzz_request_argument fuzz_response_head fuzz_url fuzz_utf8)

# The compiler of a CMake build tree is fixed when it is first configured, so the fuzzers get a tree of
# their own instead of sharing build/cmake.
CC=clang CXX=clang++ cmake -S . -B "$tree" -DKESTRIN_FUZZ=ON -DBUILD_TESTING=OFF -DKESTRIN_WERROR=ON \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
cmake --build "$tree" --parallel 2 --target "${harnesses[@]}"

mkdir -p "$tree/artifacts"
failed=()
total_runs=0
started=$SECONDS
for harness in "${harnesses[@]}"; do
  name="${harness#fuzz_}"
  corpus="$tree/corpus/$name"
  source_dir="$(dirname src/*/fuzz/"$harness.cpp")"
  mkdir -p "$corpus"
  echo "== fuzz: $harness for ${seconds} s"
  # The committed seeds are read; new inputs go to the build tree's corpus only.
  if ! "$tree/fuzzers/$harness" "$corpus" "$source_dir/corpus/$name" \
      -dict="$source_dir/$name.dict" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=4096 -print_final_stats=1 -artifact_prefix="$tree/artifacts/$harness-" 2>"$tree/$harness.log"; then
    failed+=("$harness")
  fi
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY)' "$tree/$harness.log" || true
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$tree/$harness.log" | tail -n 1)"
  total_runs=$((total_runs + ${runs:-0}))
done
echo "== fuzz: ${#harnesses[@]} harnesses, $total_runs runs in $((SECONDS - started)) s"

if ((${#failed[@]} > 0)); then
  echo "== fuzz: FAILED: ${failed[*]} (inputs in $tree/artifacts, logs in $tree/*.log)" >&2
  exit 1
fi
echo "== fuzz: no crash, hang or failed check"
