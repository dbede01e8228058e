#!/usr/bin/env bash
# The skip report: what a test program says at its end (check_skip_report.sh PROBE SCRIPT), and
# what the test script's list of skipped cases makes of a run's log, in CI and elsewhere.
set -u
probe=$1
skipped_tests=$2
failures=0
fail() { local what="$*"; echo "FAIL: ${what//"$mark"/<mark>}"; failures=$((failures + 1)); }
mark='[ravelmark skipped]'

out=$("$probe" --gtest_filter=Probe.Passes 2>&1)
[[ $out == *"$mark"* ]] && fail "a run with nothing skipped has the mark: $out"

out=$("$probe" --gtest_filter=Probe.Passes:Probe.Skips 2>&1)
[[ $out == *"$mark Probe.Skips: nothing to run it on second line"* ]] \
    || fail "a skipped case is not named with its reason on one line: $out"
[[ $out == *"$mark Probe.Passes"* ]] && fail "a passed case is named as skipped: $out"

out=$(PROBE_FAIL=1 "$probe" 2>&1) && fail "the failing run exits 0"
[[ $out == *"$mark"* ]] && fail "a run with a failure has the mark, which would hide the failure"

out=$("$probe" --gtest_filter=Nothing.* 2>&1)
[[ $out == *"$mark"*"no case ran"* ]] || fail "a run of no case is not called skipped: $out"

# The list after ctest, over a made-up build folder.
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
mkdir -p "$build/Testing/Temporary"
log=$build/Testing/Temporary/LastTest.log
printf '%s\n' "$mark A.B: cannot open /dev/fuse: No such file or directory" >"$log"
RAVELMARK_REQUIRE_TESTS=1 "$skipped_tests" "$build" >/dev/null 2>&1 \
    || fail "a skip that tests/may-skip.txt allows fails CI"
printf '%s\n' "$mark C.D: cannot make the mount namespace private: Invalid argument" >>"$log"
out=$(RAVELMARK_REQUIRE_TESTS=0 "$skipped_tests" "$build" 2>&1) || fail "a skip fails the run outside CI"
[[ $out == *"Skipped test cases (2):"*"C.D: cannot make"* ]] || fail "the skipped cases are not listed: $out"
out=$(RAVELMARK_REQUIRE_TESTS=1 "$skipped_tests" "$build" 2>&1) && fail "CI takes a skip that must not be"
[[ $out == *"must run here, but skipped: C.D"* ]] || fail "CI does not name the case: $out"
[[ $out == *"must run here, but skipped: A.B"* ]] && fail "CI refuses an allowed skip: $out"
: >"$log"
out=$(RAVELMARK_REQUIRE_TESTS=1 "$skipped_tests" "$build" 2>&1) || fail "a run with no skip fails"
[[ $out == "No test case skipped." ]] || fail "a run with no skip says: $out"

[ $failures -eq 0 ] && echo "skip report: all checks passed"
exit $((failures > 0))
