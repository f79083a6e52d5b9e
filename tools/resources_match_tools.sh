#!/usr/bin/env bash
# Writes the picture and the icons again into a scratch folder and fails
# unless every file the tools write equals the committed one byte for byte.
# Usage: resources_match_tools.sh MAKE_PICTURE MAKE_ICON RESOURCES_DIR SCRATCH_DIR
set -euo pipefail
make_picture=$1 make_icon=$2 resources=$3 scratch=$4

rm -rf "$scratch"
mkdir -p "$scratch"
"$make_picture" "$scratch/picture.gif"
"$make_icon" "$scratch"

status=0
for path in "$scratch"/*; do
    f=$(basename "$path")
    if ! cmp "$resources/$f" "$path"; then
        echo "resources/$f is not what the tools write now" >&2
        status=1
    fi
done
exit "$status"
