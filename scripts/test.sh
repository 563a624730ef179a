#!/usr/bin/env bash
# Builds and runs every test twice: a normal build, then an AddressSanitizer + UndefinedBehaviorSanitizer
# build; then the threaded tests under ThreadSanitizer; builds everything with clang and runs
# clang-tidy over the sources; then runs each fuzz target for a bounded time. Every build treats
# warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests
jobs=$(nproc)
# Paths relative to the checkout let ccache reuse objects between clones on one machine.
export CCACHE_BASEDIR=$PWD
fuzz_seconds=${VEXEL_FUZZ_SECONDS:-20}

# stage NAME: ends the stage before, printing the seconds it took, and starts NAME; the last one
# ends with the script.
stage_name="" stage_start=0
stage_end() {
  [ -z "$stage_name" ] || echo "== stage $stage_name: $((SECONDS - stage_start))s$1"
}
stage() {
  stage_end ""
  stage_name=$1 stage_start=$SECONDS
  echo "== stage $stage_name"
}
trap 'if [ $? -eq 0 ]; then stage_end ""; else stage_end " (failed)"; fi' EXIT

run_build() {  # directory, build type, extra cmake arguments...
  local dir=$1 type=$2; shift 2
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" -DVEXEL_BENCH=OFF -DVEXEL_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}

# The end-to-end runs play the signed sample game: this test build trusts the build directory's
# throw-away example key. Each run brands its launcher with its own demo site's revocation list,
# so no fixed port is needed and runs on one machine do not meet.
demo_trust=(-DVEXEL_TRUST_EXAMPLE_CA=ON)

stage gcc-release-build
run_build build Release "${demo_trust[@]}"
stage gcc-release-tests
ctest --test-dir build --output-on-failure -j"$jobs"

stage asan-build
run_build build-asan Debug -DVEXEL_SANITIZE=address
stage asan-tests
# The end-to-end runs start whole launcher processes with a browser engine: they run in the normal
# build only.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE e2e

stage tsan-build
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DVEXEL_BENCH=OFF -DVEXEL_WERROR=ON -DVEXEL_SANITIZE=thread >/dev/null
cmake --build build-tsan -j"$jobs" --target threaded_tests
stage tsan-tests
TSAN_OPTIONS=second_deadlock_stack=1 ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L threaded

# clang's warnings differ from g++'s: everything (benchmarks too) must compile clean with both. This
# build is compiled, not run; its compile commands feed clang-tidy.
stage clang-build
CC=clang-14 CXX=clang++-14 cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Debug -DVEXEL_BENCH=ON -DVEXEL_WERROR=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build build-clang -j"$jobs"
stage clang-tidy
scripts/clang_tidy.sh build-clang "$jobs"

stage fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Release -DVEXEL_FUZZ=ON \
  -DVEXEL_TESTS=OFF -DVEXEL_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzz_all
for target in build-fuzz/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="tests/fuzz/seeds/${name#fuzz_}"
  [ -d "$seeds" ] || seeds=""
  # Each format's own input size (tests/fuzz/max_len.txt); libFuzzer's default stays under 4,096.
  max_len=$(awk -v target="${name#fuzz_}" '$1 == target { print "-max_len=" $2 }' tests/fuzz/max_len.txt)
  echo "== $name (${fuzz_seconds}s)"
  if ! "$target" -seed=1 -max_total_time="$fuzz_seconds" -timeout=25 -rss_limit_mb=2048 $max_len -artifact_prefix=build-fuzz/ "$corpus" $seeds \
       > "build-fuzz/$name.log" 2>&1; then
    tail -60 "build-fuzz/$name.log"
    echo "$name found a fault; the input is saved beside the log in build-fuzz/"
    exit 1
  fi
  grep -E '^Done|stat::number_of_executed_units' "build-fuzz/$name.log" | tail -1
done
