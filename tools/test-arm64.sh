#!/usr/bin/env bash
# Cross-builds the engine and its tests for ARM64, with GoogleTest built from Debian's source
# package by the same cross compiler, and runs them under qemu-aarch64. Build folder: build/arm64.
set -euo pipefail
cd "$(dirname "$0")/.."

./tools/install-deps.sh arm64

export CCACHE_SLOPPINESS=time_macros
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
out="$PWD/build/arm64"
toolchain="$PWD/tools/arm64/toolchain.cmake"

if [ ! -f "$out/googletest/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$out/googletest-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$out/googletest" -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
    cmake --build "$out/googletest-build" --target install >/dev/null
fi

cmake -S . -B "$out/engine" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DSPOOLWARP_ENGINE_ONLY=ON -DSPOOLWARP_WARNINGS_AS_ERRORS=ON -DGTest_DIR="$out/googletest/lib/cmake/GTest" >/dev/null
cmake --build "$out/engine" --parallel "$(nproc)"
ctest --test-dir "$out/engine" --output-on-failure
