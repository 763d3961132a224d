#!/bin/sh
# Each case of the hostile-pictures benchmark in a process of its own, so that each peak memory
# figure is that case's.
# Usage: bench/hostile_pictures.sh <build folder or benchmark program> [case regex]
set -eu
bench=${1:-build}
[ -d "$bench" ] && bench="$bench/bench/vl_hostile_pictures_bench"
filter=${2:-.}
for case in Jpeg/Editor Jpeg/Preview Tiff/Editor Tiff/Preview Gif/Editor Gif/Preview Heic/Editor Heic/Preview \
    Jpeg100/Editor Jpeg100/Preview Jpeg100/Five; do
    if echo "$case" | grep -Eq "$filter"; then
        "$bench" --benchmark_filter="HostilePicture/$case/" 2>/dev/null | grep HostilePicture
    fi
done
