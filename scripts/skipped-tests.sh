#!/usr/bin/env bash
# After ctest: names every test case that skipped, with its reason, from the output of the last
# run in the build folder given (each test program prints "[ravelmark skipped] <case>: <reason>"
# when it ends without a failure but with skipped cases). With RAVELMARK_REQUIRE_TESTS=1, as CI
# sets it, a case skipped for a reason that tests/may-skip.txt does not allow is an error.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
log=$build/Testing/Temporary/LastTest.log
[ -f "$log" ] || { echo "skipped-tests: no test log in $build" >&2; exit 1; }
mapfile -t skipped < <(grep -a -o '\[ravelmark skipped\] .*' "$log" | sed 's/^\[ravelmark skipped\] //' | sort -u)
if [ ${#skipped[@]} -eq 0 ]; then
    echo "No test case skipped."
    exit 0
fi
echo "Skipped test cases (${#skipped[@]}):"
printf '  %s\n' "${skipped[@]}"
[ "${RAVELMARK_REQUIRE_TESTS:-0}" = 1 ] || exit 0
mapfile -t allowed < <(grep -v -E '^\s*(#|$)' "$root/tests/may-skip.txt")
refused=0
for line in "${skipped[@]}"; do
    reason=${line#*: }
    ok=0
    for pattern in "${allowed[@]}"; do
        if [[ $reason =~ $pattern ]]; then ok=1; break; fi
    done
    if [ $ok = 0 ]; then
        echo "skipped-tests: must run here, but skipped: $line" >&2
        refused=1
    fi
done
exit $refused
