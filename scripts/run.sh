#!/usr/bin/env bash
# The main job: install what is missing, build, and run the operators' tool.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target vexel
build/tools/vexel --help
