#!/usr/bin/env bash
# Configures a build folder, or reconfigures it when it exists (new options,
# a newer Meson): bash tools/setup_build.sh DIR [MESON OPTIONS...]
# Every build of the project goes through meson.build, which alone holds the
# flags that define the results; the scripts choose only Meson options.
set -euo pipefail
dir=$1
shift
[ -f "$dir/meson-private/coredata.dat" ] && reconfigure=(--reconfigure) || reconfigure=()
if ! log=$(meson setup "${reconfigure[@]}" "$dir" "$@" 2>&1); then
    printf '%s\n' "$log"
    exit 1
fi
