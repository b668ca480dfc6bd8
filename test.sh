#!/usr/bin/env bash
# Builds the CI configuration (ASan + UBSan, -Werror) and runs every test, then builds the
# concurrency tests with ThreadSanitizer and runs them. Exit status is non-zero when either fails.
# Each GoogleTest suite is one ctest test; every test has a time-out (QUILLON_SUITE_TIMEOUT); a
# suite whose tests all skipped shows as skipped, and every skipped test is named at the end, with
# its reason. The whole script ends within QUILLON_RUN_MINUTES (80 unless set; CI allows 90 with
# the build): past its share of that time each ctest run stops, fails the tests still running and
# prints its summary.
set -uo pipefail
started=$(date +%s)
deadline=$((started + ${QUILLON_RUN_MINUTES:-80} * 60))
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$root"
source scripts/ensure-packages.sh
# Compile through ccache (CMakeLists.txt picks it up when installed), with room for the three
# configurations. Paths are taken relative to the project root, so a clone in another folder hits
# the same cache entries (tests find the checkout through QUILLON_REPOSITORY_ROOT, not __FILE__).
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-12G}"
# The test targets of these builds compile with precompiled headers, which ccache serves only with
# these allowances.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
quillon_ensure_packages scripts/debian-packages.txt || exit 1
quillon_ensure_packages scripts/test-packages.txt || exit 1
jobs=$(nproc)
# The two sanitizer builds compile with clang-16: with the sanitizers on, it compiles our code in
# about half the time g++ takes. The release build (./run.sh) stays with g++.
compilers=(-DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16)

ctest_flags=(--output-on-failure -j"$jobs")

# run_ctest <build folder> <seconds kept for what follows> [ctest arguments...]: runs the tests of
# the folder (under the command of ctest_prefix, if any), stopping them when only the given seconds
# are left before the deadline. A run with less than a minute left does not start, and fails.
ctest_prefix=()
run_ctest() {
  local folder=$1 stop=$((deadline - $2)) now
  shift 2
  now=$(date +%s)
  if [ $((stop - now)) -lt 60 ]; then
    echo "No time is left for the tests of $folder within the run's ${QUILLON_RUN_MINUTES:-80} minutes: they did not run."
    return 1
  fi
  local result=0
  (cd "$folder" && "${ctest_prefix[@]}" ctest "${ctest_flags[@]}" --stop-time "$(date -d "@$stop" +%H:%M:%S)" "$@") ||
    result=1
  if [ "$(date +%s)" -ge "$stop" ]; then
    echo "The tests of $folder reached their share of the run's ${QUILLON_RUN_MINUTES:-80} minutes: those still running failed (Timeout above), those not yet started did not run."
    result=1
  fi
  return $result
}

# Names every test that skipped in the last ctest run of build folder $1 (from ctest's log of
# every test's output), with the first line of its reason.
skipped_tests() {
  awk '
    /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); ctest = $0; reason = ""; next }
    /^[^ ].*:[0-9]+: Skipped$/ { reading = 1; next }
    reading { reason = $0; reading = 0; next }
    /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {
      name = $0
      sub(/^\[  SKIPPED \] /, "", name)
      sub(/ \([0-9]+ ms\)$/, "", name)
      print "  " name " (" ctest ")" (reason == "" ? "" : ": " reason)
      reason = ""
    }' "$1/Testing/Temporary/LastTest.log" 2>/dev/null
}

cmake -S . -B build/ci -G Ninja "${compilers[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_SANITIZE=ON -DQUILLON_WERROR=ON || exit 1
cmake --build build/ci || exit 1
status=0
# A quarter of the time is kept for the ThreadSanitizer half (its build and its tests).
UBSAN_OPTIONS=print_stacktrace=1 run_ctest build/ci $((${QUILLON_RUN_MINUTES:-80} * 15)) || status=1
skipped_ci=$(skipped_tests build/ci)

cmake -S . -B build/tsan -G Ninja "${compilers[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_TSAN=ON -DQUILLON_WERROR=ON || exit 1
cmake --build build/tsan --target concurrency_tests || exit 1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# ThreadSanitizer of this toolchain cannot map its memory in some randomised address-space layouts
# ("unexpected memory mapping"): its tests run without address randomisation where the system
# allows it.
if setarch "$(uname -m)" -R true 2>/dev/null; then
  ctest_prefix=(setarch "$(uname -m)" -R)
fi
run_ctest build/tsan 60 -L concurrency || status=1
skipped_tsan=$(skipped_tests build/tsan)

if [ -n "$skipped_ci$skipped_tsan" ]; then
  echo
  [ -z "$skipped_ci" ] || printf 'Skipped tests (build/ci):\n%s\n' "$skipped_ci"
  [ -z "$skipped_tsan" ] || printf 'Skipped tests (build/tsan):\n%s\n' "$skipped_tsan"
fi
exit $status
