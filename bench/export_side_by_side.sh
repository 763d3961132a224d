#!/usr/bin/env bash
# The export of a trimmed take and the share re-encode against ffmpeg with the same settings, on
# the same cores, alternated so that drift of the machine's load hits both alike.
#
# Export: a take of a window (820x480, 20 s, 30 fps, a mono and a stereo track) trimmed to
# 1.3-18.7 s (between key frames, so every picture is encoded again) and exported in place with its
# mixdown, through the program's exporter (`vl_recording_edit_bench`, BM_TrimmedWindowTakeExport);
# ffmpeg does the same: x264 veryfast, 2 Mbit/s with the same buffer, no B-frames, a key frame a
# second, two frame threads, no look-ahead, AAC at 128 and 192 kbit/s, then the mixdown (the video
# copied, the two tracks mixed into one).
# Share re-encode: 10 s of 1080p30 and of 4K to 1440p through the program's re-encode
# (`vl_share_video_bench`) against ffmpeg with the settings that re-encode uses (printed below).
#
#   bench/export_side_by_side.sh [-n RUNS] [-c CORES] [-b BUILD]
#
# BUILD defaults to build/ (configure with -DVL_BUILD_BENCH=ON; scripts/bench does).
set -u
RUNS=3
CORES=0,1
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD=$root/build
while getopts "n:c:b:" option; do
  case $option in
    n) RUNS=$OPTARG ;;
    c) CORES=$OPTARG ;;
    b) BUILD=$OPTARG ;;
    *) exit 64 ;;
  esac
done
edit_bench=$BUILD/bench/vl_recording_edit_bench
share_bench=$BUILD/bench/vl_share_video_bench
for program in "$edit_bench" "$share_bench"; do
  [ -x "$program" ] || { echo "missing $program: configure with -DVL_BUILD_BENCH=ON and build it" >&2; exit 69; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

seconds() { # command...: wall seconds of the command
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || echo "failed: $*" >&2
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=820x480:rate=30:duration=20 \
  -f lavfi -i sine=frequency=440:sample_rate=48000:duration=20 \
  -f lavfi -i "sine=frequency=660:sample_rate=48000:duration=20,aformat=channel_layouts=stereo" \
  -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -g 30 -bf 0 -pix_fmt yuv420p -c:a aac "$work/take.mov"
for size in 1920x1080 3840x2160; do
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=$size:r=30:d=10" -f lavfi -i sine=f=440:d=10:r=48000 -ac 2 \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "$work/share-$size.mov"
done

ffmpeg_export() {
  taskset -c "$CORES" ffmpeg -nostdin -v error -y -ss 1.3 -to 18.7 -i "$work/take.mov" -map 0:v -map 0:a:0 -map 0:a:1 \
    -c:v libx264 -preset veryfast -b:v 2M -maxrate 2M -bufsize 2M -bf 0 -g 30 -threads 2 \
    -x264-params rc-lookahead=0:sync-lookahead=0 -pix_fmt yuv420p -c:a aac -b:a:0 128k -b:a:1 192k "$work/ff.mov" &&
    taskset -c "$CORES" ffmpeg -nostdin -v error -y -i "$work/ff.mov" -filter_complex "[0:a:0][0:a:1]amix=inputs=2[a]" \
      -map 0:v -map "[a]" -c:v copy -c:a aac -b:a 192k "$work/ff-mixdown.mp4"
}

# The share re-encode's settings: x264 veryfast, high profile with CABAC, 8 Mbit/s on average, no
# B-frames, a key frame every 2 s, threads as many as the cores; lanczos down to 1440p; the sound
# mixed to stereo AAC at 192 kbit/s; the index at the start of the file.
ffmpeg_share() { # source size, output size
  local scale=()
  [ "$2" != "$1" ] && scale=(-vf "scale=${2/x/:}:flags=lanczos")
  taskset -c "$CORES" ffmpeg -nostdin -v error -y -i "$work/share-$1.mov" "${scale[@]}" -c:v libx264 -preset veryfast \
    -profile:v high -coder cabac -b:v 8M -bf 0 -g 60 -r 30 -pix_fmt yuv420p -c:a aac -b:a 192k -ac 2 -movflags +faststart \
    "$work/ff-share.mp4"
}

ours_export() {
  taskset -c "$CORES" "$edit_bench" --benchmark_filter=TrimmedWindow --benchmark_format=json 2>/dev/null |
    python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(b["real_time"]/1000)'
}

ours_share() { # benchmark name (without BM_)
  taskset -c "$CORES" "$share_bench" --benchmark_filter="$1/2" --benchmark_format=json 2>/dev/null |
    python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(10/b["x_realtime"])'
}

echo "on cores $CORES, $RUNS alternated runs; seconds of work (lower is better)"
for run in $(seq "$RUNS"); do
  printf 'export  #%d  Vellumet %6.2f s   ffmpeg %6.2f s\n' "$run" "$(ours_export)" "$(seconds ffmpeg_export)"
  printf 'share 1080p30  #%d  Vellumet %6.2f s   ffmpeg %6.2f s   (10 s of movie)\n' "$run" \
    "$(ours_share ShareReencode1080p30)" "$(seconds ffmpeg_share 1920x1080 1920x1080)"
  printf 'share 4K>1440p #%d  Vellumet %6.2f s   ffmpeg %6.2f s   (10 s of movie)\n' "$run" \
    "$(ours_share ShareReencode4KTo1440p)" "$(seconds ffmpeg_share 3840x2160 2560x1440)"
done
