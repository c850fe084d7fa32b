#!/usr/bin/env bash
# Cross-builds the libraries, tools and tests for ARCH (arm64 or armhf) in
# build-cross-ARCH, without benchmarks, and runs the test suite under qemu
# user-mode emulation. Usage: bash scripts/cross-test.sh arm64|armhf [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."

ARCH=${1:-}
JOBS=${2:-$(nproc)}
case "$ARCH" in
  arm64) TRIPLET=aarch64-linux-gnu ;;
  armhf) TRIPLET=arm-linux-gnueabihf ;;
  *) echo "usage: $0 arm64|armhf [JOBS]" >&2; exit 2 ;;
esac

BUILD_DIR=build-cross-$ARCH
bash scripts/install-cross-deps.sh "$ARCH"
# Optimised as the native build, but without debug information: under
# emulation nobody steps through the code, and it halves the compile time.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$TRIPLET.cmake" \
  -DMAPCORE_BENCHMARKS=OFF -DMAPCORE_WERROR="${WERROR:-OFF}" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
