#!/usr/bin/env bash
# Sets everything up, then builds and passes the tests: a Release build,
# and an AddressSanitizer + LeakSanitizer + UndefinedBehaviorSanitizer build;
# both treat compiler warnings as errors (TESMERA_WERROR); then the writer's
# tests and the pipelined decode's once more under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

# A file that clang-format would change fails the run before anything is built.
scripts/check-format.sh

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTESMERA_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# Any AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer report fails its test.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTESMERA_SANITIZE=ON -DTESMERA_WERROR=ON
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

# ThreadSanitizer over the writer's tests: its deflate and its entries run on
# threads. Any report fails its test.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESMERA_SANITIZE_THREAD=ON \
    -DTESMERA_WERROR=ON
cmake --build build-tsan -j "$jobs" --target writer_tests codec_tests fuzz_regression_tests
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -L writer --output-on-failure -j "$jobs"
# The decoder tests with the writer and the digest on pipeline threads, and the
# proof that the pipelined decode matches the one-thread decode.
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs" \
    -R '^(pipelined\.|PipelineEquivalence\.)'

