#!/usr/bin/env bash
# Installs what is missing, builds an optimised Ravelmark in build-release/ and runs the
# benchmark of the main job against tree, find and fd: the real main window on an Xvfb of its
# own, a folder dragged with the mouse, then the same job offscreen, on local trees and on a
# FUSE share that delays every request. Arguments go to the benchmark (--help lists them):
#   ./scripts/bench.sh --sizes 10000,200000 --share 10000 --runs 5 /usr
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$root/build-release" --target ravelmark_bench --parallel "$(nproc)"
exec "$root/build-release/bench/ravelmark_bench" "$@"
