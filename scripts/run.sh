#!/usr/bin/env bash
# The main job: install what is missing, build the launcher and check its built-in launcher script
# (the configuration it describes, as JSON). The demo operator site it will run against comes later.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target vexel vexel-launcher
build/tools/vexel-launcher --check
