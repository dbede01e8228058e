#!/usr/bin/env bash
# The hardening runs: every test that needs no X server, built with AddressSanitizer (with
# LeakSanitizer) and UndefinedBehaviorSanitizer in build-asan; the tests that walk real folders
# built with ThreadSanitizer in build-tsan; then each fuzz target built in build-fuzz and run for
# FUZZ_SECONDS over its committed seeds. Any finding stops the script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fuzz_seconds=${FUZZ_SECONDS:-45}
"$root/scripts/install-deps.sh"
export CC=clang CXX=clang++

echo "== sanitizer suite (AddressSanitizer, LeakSanitizer, UndefinedBehaviorSanitizer) =="
start=$SECONDS
san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON \
    -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="-O1 $san" \
    -DCMAKE_EXE_LINKER_FLAGS="$san" >/dev/null
mapfile -t tests < <(cmake -DBUILD_DIR="$root/build-asan" \
    -P "$root/scripts/sanitizer-tests.cmake" 2>&1)
cmake --build "$root/build-asan" --parallel "$(nproc)" --target "${tests[@]}"
built=$((SECONDS - start))
pattern="^($(IFS='|'; echo "${tests[*]}"))\$"
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0
ctest --test-dir "$root/build-asan" -R "$pattern" --output-on-failure --timeout 900 \
    -j "$(nproc)"
"$root/scripts/skipped-tests.sh" "$root/build-asan"
echo "sanitizer suite: ${#tests[@]} test programs, built in ${built} s, run in" \
    "$((SECONDS - start - built)) s"

echo "== thread suite (ThreadSanitizer) =="
# The tests that walk real folders, where a reader thread reads for the walk, the order of
# names, compared on several threads at once, and ravelmark-list, whose signals stop its walk.
start=$SECONDS
tsan="-fsanitize=thread -fno-omit-frame-pointer"
thread_tests=(reader_thread_test read_ahead_test share_walk_test linux_walk_test linux_fault_test linux_rebuild_test linux_desktop_test
              linux_mounts_test linux_folder_contents_test linux_links_test linux_names_test
              linux_rename_test linux_walk_ends_test details_reader_test name_collation_test
              cli_command_test cli_forms_test cli_stuck_mount_test)
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON \
    -DCMAKE_C_FLAGS="$tsan" -DCMAKE_CXX_FLAGS="-O1 $tsan" \
    -DCMAKE_EXE_LINKER_FLAGS="$tsan" >/dev/null
cmake --build "$root/build-tsan" --parallel "$(nproc)" --target "${thread_tests[@]}"
pattern="^($(IFS='|'; echo "${thread_tests[*]}"))\$"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$root/build-tsan" -R "$pattern" --output-on-failure --timeout 900 \
    -j "$(nproc)"
"$root/scripts/skipped-tests.sh" "$root/build-tsan"
echo "thread suite: ${#thread_tests[@]} test programs in $((SECONDS - start)) s"

echo "== fuzz targets (libFuzzer, ${fuzz_seconds} s each) =="
cmake -S "$root/fuzz" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$root/build-fuzz" --parallel "$(nproc)"
for target in int_text_fuzzer filter_fuzzer root_designator_fuzzer listing_fuzzer \
              collation_fuzzer; do
    # New inputs go to a working corpus in the build dir; the committed seeds stay as they are.
    work="$root/build-fuzz/corpus/$target"
    mkdir -p "$work"
    log="$root/build-fuzz/$target.log"
    status=0
    "$root/build-fuzz/$target" -max_total_time="$fuzz_seconds" -print_final_stats=1 \
        -artifact_prefix="$root/build-fuzz/$target-" "$work" "$root/fuzz/corpus/$target" \
        >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$log"
        echo "$target: FAILED (exit $status); the input is $root/build-fuzz/$target-*"
        exit 1
    fi
    echo "$target: ${runs:-?} executions in ${time:-?} s (${rate:-?}/s)," \
        "corpus $(ls "$work" | wc -l) inputs"
done
echo "== hardening done =="
