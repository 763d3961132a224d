#!/bin/sh
# Each case of the hostile-pictures benchmark in a process of its own, so that each peak memory
# figure is that case's.
# Usage: bench/hostile_pictures.sh <build folder or benchmark program> [case regex]
set -eu
bench=${1:-build}
[ -d "$bench" ] && bench="$bench/bench/vl_hostile_pictures_bench"
filter=${2:-.}
for case in HostilePicture/Jpeg/Editor HostilePicture/Jpeg/Preview HostilePicture/Tiff/Editor \
    HostilePicture/Tiff/Preview HostilePicture/Gif/Editor HostilePicture/Gif/Preview HostilePicture/Heic/Editor \
    HostilePicture/Heic/Preview HostilePicture/Jpeg100/Editor HostilePicture/Jpeg100/Preview \
    HostilePicture/Jpeg100/Five PngBeside/Nothing PngBeside/HeicThumbnail PngBeside/Jpeg100Thumbnail; do
    if echo "$case" | grep -Eq "$filter"; then
        "$bench" --benchmark_filter="$case/" 2>/dev/null | grep -E "HostilePicture|PngBeside"
    fi
done
