#!/usr/bin/env bash
# Installs what is missing, builds an optimised Ravelmark in build-release/ and runs the
# benchmark of the main job against tree and find: the real main window on an Xvfb of its own,
# a folder dragged with the mouse, then the same job offscreen. Arguments go to the benchmark,
# for example:
#   ./scripts/bench.sh --sizes 10000,200000,1000000 --folders 100000 --runs 5 /usr
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$root/build-release" --target ravelmark_bench --parallel "$(nproc)"
exec "$root/build-release/bench/ravelmark_bench" "$@"
