#!/usr/bin/env bash
# Installs what is missing, builds Ravelmark and runs every test; then names the test cases that
# skipped, and why (with RAVELMARK_REQUIRE_TESTS=1, as CI runs it, a case skipped for a reason
# that tests/may-skip.txt does not allow fails the run).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
cd "$root/build"
status=0
ctest --output-on-failure --timeout 600 -j "$(nproc)" || status=$?
"$root/scripts/skipped-tests.sh" "$root/build" || status=1
exit $status
