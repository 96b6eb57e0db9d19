#!/usr/bin/env bash
# Installs, builds with the sanitizers and runs every test, after a bounded fuzz run of the reader.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Line tables are all the sanitizers' and the stack walk's reports read, and programs at fixed
# addresses need no relocation for each of the sanitizers' check records: fuller debug
# information and position-independent programs would make the two hundred test programs
# several gigabytes larger and their links slower. The LLVM linker links them in about a
# quarter less processor time than the default one.
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  "-DCMAKE_EXE_LINKER_FLAGS=-no-pie -fuse-ld=lld" -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld \
  -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld -DCORVANE_SANITIZE=ON -DCORVANE_BENCH=OFF
bash scripts/fuzz.sh > build-asan/fuzz.log 2>&1 || { tail -n 60 build-asan/fuzz.log; echo "fuzz run failed" >&2; exit 1; }
grep -E '^(Done|stat::number_of_executed_units)' build-asan/fuzz.log || true
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The desktop libraries keep some allocations until the process ends.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
# The window tests draw on a virtual display; no accessibility bus is needed.
export NO_AT_BRIDGE=1
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)"
