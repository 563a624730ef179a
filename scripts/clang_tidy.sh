#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) over the launcher's own sources, using the compile
# commands of a configured build directory; fails on any finding.
# Usage: scripts/clang_tidy.sh BUILD_DIR [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/clang_tidy.sh BUILD_DIR [JOBS]}
jobs=${2:-$(nproc)}
if [ ! -f "$build/compile_commands.json" ]; then
  echo "clang_tidy.sh: $build/compile_commands.json is missing; configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON" >&2
  exit 2
fi
# The modules, tools and examples; tests and benchmarks are left out, and so are generated sources.
run-clang-tidy-14 -p "$build" -j "$jobs" -quiet \
  "^$PWD/(common|platform|script|storage|download|ui|launcher|tools|examples)/.*\.cpp$"
