#!/usr/bin/env bash
# Builds everything with clang, warnings as errors, and runs the unit tests. Build folder: build/clang.
set -euo pipefail
cd "$(dirname "$0")/.."

./tools/install-deps.sh

export CCACHE_SLOPPINESS=time_macros
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
out="$PWD/build/clang"

cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DSPOOLWARP_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$out" --parallel "$(nproc)"
ctest --test-dir "$out" -L unit --output-on-failure
