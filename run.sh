#!/usr/bin/env bash
# Builds the release configuration and runs the converter: ./run.sh FILE.msg ...
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$root/scripts/ensure-packages.sh"
# Compile through ccache (CMakeLists.txt picks it up when installed), with room for the three
# configurations. Paths are taken relative to the project root, so a clone in another folder hits
# the same cache entries (tests find the checkout through QUILLON_REPOSITORY_ROOT, not __FILE__).
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-12G}"
quillon_ensure_packages "$root/scripts/debian-packages.txt" >&2
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build/release" --target Quillon >&2
exec "$root/build/release/app/Quillon" "$@"
