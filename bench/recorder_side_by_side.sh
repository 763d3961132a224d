#!/usr/bin/env bash
# Vellumet's recorder against SimpleScreenRecorder, side by side: takes of 1080p30 of a screen that
# changes every frame, alternated A B A B in the same session so that drift of the machine's load
# hits both alike.
#
# Each take has its own Xvfb (1920x1080x24), PulseAudio (a null sink `speakers` as default sink; a
# null sink `micsink` with a remapped source `mic` as default source) and runtime folder. A
# full-screen ffplay testsrc2 window changes every frame and flashes white every 5 s while a beep
# plays into both sounds. The recorder runs on RECORDER_CORES (two by default, as users' machines
# often have); the X server, the sound server and the source on OTHER_CORES.
#
# Vellumet records through its real recorder and the X11 and PulseAudio capture (the recording
# program built with the tests, `vl_recording_x11_tests --capture system`), with the computer's
# sound and the microphone. SimpleScreenRecorder records the whole screen at 30 frames a second,
# H.264 and AAC in MP4, with the computer's sound (it takes one source), its own defaults otherwise.
#
# Per take, both measured the same way: the movie's video frames (ffprobe -count_frames) over its
# length = frames a second in the container; 30 x length - frames = frames dropped. A recorder that
# falls behind may repeat its last picture to keep the container's rate, so the pictures a viewer
# sees change fewer times than that: the frames left once ffmpeg's mpdecimate has dropped each
# frame that shows the picture before it again (the source changes every frame) over the length =
# distinct pictures a second. /usr/bin/time -v's CPU (one core = 100 %) and peak RSS of the
# recorder's process. Beside them, how many times a second the source drew during the take
# (DAMAGE reports on the root, bench/source_draw_count.cpp, built into OUT): no recorder shows
# more distinct pictures than that, and on a busy machine the source itself falls short of 30.
# ffplay draws through SDL's OpenGL renderer (llvmpipe) by default, which took nearly a core and
# drew 16-22 pictures a second at load 20-40; -r software draws through SDL's software renderer,
# which kept 25-28 at the same load.
#
#   bench/recorder_side_by_side.sh [-s SECONDS] [-n RUNS] [-d DISPLAY_NUMBER] [-c RECORDER_CORES]
#                                  [-C OTHER_CORES] [-o OUT] [-p RECORDING_PROGRAM] [-r RENDERER]
#
# RECORDING_PROGRAM defaults to build/tests/vl_recording_x11_tests (scripts/test builds it).
set -u
SECS=60
RUNS=3
DNUM=78
RECORDER_CORES=0,1
OTHER_CORES=2-7
OUT=/tmp/recorder_side_by_side
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PROGRAM=$root/build/tests/vl_recording_x11_tests
RENDERER=
while getopts "s:n:d:c:C:o:p:r:" option; do
  case $option in
    s) SECS=$OPTARG ;;
    n) RUNS=$OPTARG ;;
    d) DNUM=$OPTARG ;;
    c) RECORDER_CORES=$OPTARG ;;
    C) OTHER_CORES=$OPTARG ;;
    o) OUT=$OPTARG ;;
    p) PROGRAM=$OPTARG ;;
    r) RENDERER=$OPTARG ;;
    *) exit 64 ;;
  esac
done
for tool in Xvfb xdpyinfo pulseaudio pactl ffplay ffmpeg ffprobe simplescreenrecorder /usr/bin/time bc c++ pkg-config; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup --tests installs it)" >&2; exit 69; }
done
[ -x "$PROGRAM" ] || { echo "missing $PROGRAM: build the tests first (scripts/test)" >&2; exit 69; }
mkdir -p "$OUT"
DRAW_COUNT=$OUT/source_draw_count
# shellcheck disable=SC2046
c++ -O2 -std=c++20 -o "$DRAW_COUNT" "$root/bench/source_draw_count.cpp" $(pkg-config --cflags --libs xcb xcb-damage) ||
  { echo "cannot build $DRAW_COUNT" >&2; exit 69; }

# shellcheck source=recording_session.sh
source "$root/bench/recording_session.sh"

# Starts the session of one take in $dir; its processes' pids go to $dir/*.pid. The picture:
# testsrc2 moves every frame, with a white flash for 0.1 s every 5 s; a beep at each flash.
session_start() {
  recording_session_start "$1" "$2" "$DNUM" "$OTHER_CORES" \
    "testsrc2=size=1920x1080:rate=30,drawbox=c=white:t=fill:enable='lt(mod(t,5),0.1)'" beeps
}

session_stop() {
  local dir=$1 name
  for name in beep-speakers beep-micsink ffplay pulse xvfb; do
    [ -f "$dir/$name.pid" ] && kill "$(cat "$dir/$name.pid")" 2>/dev/null
  done
  sleep 1
}

# Samples the peak RSS of the recorder (the child of `time`) is read from time -v; this only waits.
run_vellumet() {
  local dir=$1
  taskset -c "$RECORDER_CORES" /usr/bin/time -v -o "$dir/time.txt" "$PROGRAM" --capture system --fps 30 \
    --stop "$SECS" --system-audio --microphone --folder "$dir/takes" >"$dir/stdout.txt" 2>"$dir/stderr.txt"
  find "$dir/takes" -name 'video-1.mov' | head -1 >"$dir/movie.txt"
}

run_ssr() {
  local dir=$1
  cat >"$dir/ssr.conf" <<EOF
[input]
audio_backend=pulseaudio
audio_enabled=true
audio_pulseaudio_source=speakers.monitor
video_area=screen
video_area_screen=0
video_frame_rate=30
video_record_cursor=true
video_scale=false
video_x=0
video_y=0
video_w=1920
video_h=1080

[output]
add_timestamp=false
container=mp4
audio_codec=aac
video_codec=h264
file=$dir/ssr.mp4
separate_files=false
video_allow_frame_skipping=true

[record]
hotkey_enable=false
sound_notifications_enable=false

[welcome]
skip_page=true
EOF
  local commands=$dir/ssr.commands
  mkfifo "$commands"
  taskset -c "$RECORDER_CORES" /usr/bin/time -v -o "$dir/time.txt" simplescreenrecorder \
    --settingsfile="$dir/ssr.conf" --no-systray --start-hidden --start-recording --logfile="$dir/ssr.log" \
    <"$commands" >"$dir/stdout.txt" 2>"$dir/stderr.txt" &
  local timer=$!
  exec {writer}>"$commands"
  sleep "$SECS"
  echo record-save >&"$writer"
  sleep 2
  echo quit >&"$writer"
  exec {writer}>&-
  wait "$timer"
  rm -f "$commands"
  echo "$dir/ssr.mp4" >"$dir/movie.txt"
}

take() {
  local which=$1 dir=$2
  rm -rf "$dir"; mkdir -p "$dir"
  local runtime; runtime=$(mktemp -d); chmod 700 "$runtime"
  (
    export XDG_RUNTIME_DIR=$runtime HOME=$runtime DISPLAY=:$DNUM PULSE_SERVER=unix:$runtime/pulse.sock
    if [ -n "$RENDERER" ]; then export SDL_RENDER_DRIVER=$RENDERER; fi
    session_start "$dir" "$runtime"
    uptime >"$dir/load.txt"
    taskset -c "$OTHER_CORES" "$DRAW_COUNT" "$SECS" >"$dir/draws.txt" &
    local counter=$!
    "run_$which" "$dir"
    wait "$counter"
    session_stop "$dir"
  )
  rm -rf "$runtime"
}

summary() {
  local label=$1 dir=$2
  local movie rss user sys cpu frames distinct length expected dropped source
  movie=$(cat "$dir/movie.txt" 2>/dev/null)
  rss=$(awk -F': ' '/Maximum resident/{print $2}' "$dir/time.txt")
  user=$(awk -F': ' '/User time/{print $2}' "$dir/time.txt")
  sys=$(awk -F': ' '/System time/{print $2}' "$dir/time.txt")
  cpu=$(awk -F': ' '/Percent of CPU/{print $2}' "$dir/time.txt")
  if [ -z "$movie" ] || [ ! -f "$movie" ]; then
    printf '%-24s no movie (see %s)\n' "$label" "$dir"
    return
  fi
  frames=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$movie")
  # Frames that show a picture of their own: a repeat of the one before is dropped by mpdecimate
  # (whose thresholds let the encoder's small differences between two codings of one picture
  # pass as the same picture).
  distinct=$(ffmpeg -v error -i "$movie" -map 0:v:0 -vf mpdecimate -fps_mode vfr -f framemd5 - | grep -vc '^#')
  length=$(ffprobe -v error -select_streams v:0 -show_entries stream=duration -of csv=p=0 "$movie")
  case $length in ''|N/A) length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$movie") ;; esac
  expected=$(printf '%.0f' "$(echo "$length * 30" | bc -l)")
  dropped=$((expected - frames))
  [ "$dropped" -lt 0 ] && dropped=0
  source=$(awk '/^source draws/{print $(NF-2)}' "$dir/draws.txt" 2>/dev/null)
  printf '%-24s %6.2f fps  %6.2f distinct pictures a second (source %5s)  %4d dropped of %4d  cpu %5s  %6.1f s cpu  peak %6.1f MB  (%s)\n' \
    "$label" "$(echo "$frames / $length" | bc -l)" "$(echo "$distinct / $length" | bc -l)" "${source:-?}" "$dropped" "$expected" \
    "$cpu" "$(echo "$user + $sys" | bc -l)" "$(echo "$rss / 1024" | bc -l)" "$(sed 's/.*load average/load/' "$dir/load.txt")"
}

echo "takes of ${SECS} s, recorder on cores $RECORDER_CORES, the rest on $OTHER_CORES, source drawn by ${RENDERER:-the default} renderer"
for run in $(seq "$RUNS"); do
  for which in vellumet ssr; do
    take "$which" "$OUT/$which-$run"
    summary "$which #$run" "$OUT/$which-$run"
  done
done
