#!/usr/bin/env bash
# Peak memory and CPU of a 1080p30 take through the real recorder over the X11 and PulseAudio
# capture (the recording test program, `vl_recording_x11_tests --capture system`), both sound
# sources on, with a full-screen ffplay testsrc2 window changing every frame. Each take has its own
# Xvfb (1920x1080x24), its own PulseAudio (a null sink `speakers` as default sink; a null sink
# `micsink` with a remapped source `mic` as default source) and runtime folder; every process is
# pinned to cores 2-7 (-c to choose others). Several programs given alternate A B A B, so that drift of the machine's load
# hits them alike.
#
# Per take: /usr/bin/time -v's peak RSS, CPU % and CPU seconds, the frames handed to the movie's
# writer and those it dropped, CPU milliseconds per handed frame, the load before, and
# /proc/PID/smaps_rollup sampled every 2 s (Rss, Anonymous, Pss_Shmem: the frame pool is shared
# memory, half of it charged to the X server) in OUT/<n>-<i>/rss.txt. RSS grows little after the
# first minute: a 60-120 s take shows most of a 10-minute take's peak.
#
#   bench/capture_take_memory.sh [-s SECONDS] [-n RUNS] [-d DISPLAY_NUMBER] [-o OUT] [-c CORES] PROGRAM [PROGRAM...]
set -u
SECS=90
RUNS=1
DNUM=77
OUT=/tmp/capture_take_memory
CORES=2-7
while getopts "s:n:d:o:c:" option; do
  case $option in
    s) SECS=$OPTARG ;;
    n) RUNS=$OPTARG ;;
    d) DNUM=$OPTARG ;;
    o) OUT=$OPTARG ;;
    c) CORES=$OPTARG ;;
    *) exit 64 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "usage: $0 [-s SECONDS] [-n RUNS] [-d DISPLAY] [-o OUT] [-c CORES] PROGRAM..." >&2; exit 64; }
for tool in Xvfb xdpyinfo pulseaudio pactl ffplay /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 69; }
done

take() {
  local program=$1 dir=$2
  rm -rf "$dir"; mkdir -p "$dir"
  local runtime; runtime=$(mktemp -d); chmod 700 "$runtime"
  local pids=()
  (
    export XDG_RUNTIME_DIR=$runtime HOME=$runtime DISPLAY=:$DNUM
    taskset -c "$CORES" Xvfb ":$DNUM" -screen 0 1920x1080x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    local socket=$runtime/pulse.sock
    taskset -c "$CORES" pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
      -L "module-native-protocol-unix socket=$socket auth-anonymous=1" \
      -L "module-null-sink sink_name=speakers rate=48000 channels=2" \
      -L "module-null-sink sink_name=micsink rate=48000 channels=1" \
      -L "module-remap-source source_name=mic master=micsink.monitor" >"$dir/pulse.log" 2>&1 &
    echo $! >"$dir/pulse.pid"
    export PULSE_SERVER=unix:$socket
    for _ in $(seq 100); do pactl list short sources 2>/dev/null | grep -q $'\tmic\t' && break; sleep 0.1; done
    pactl set-default-sink speakers && pactl set-default-source mic
    SDL_AUDIODRIVER=dummy taskset -c "$CORES" ffplay -hide_banner -loglevel error -an -fs -noborder -left 0 -top 0 \
      -f lavfi -i testsrc2=size=1920x1080:rate=30 >"$dir/ffplay.log" 2>&1 &
    echo $! >"$dir/ffplay.pid"
    sleep 3
    uptime >"$dir/load.txt"
    taskset -c "$CORES" /usr/bin/time -v -o "$dir/time.txt" "$program" --capture system --fps 30 --stop "$SECS" \
      --system-audio --microphone --folder "$dir/takes" >"$dir/stdout.txt" 2>"$dir/stderr.txt" &
    local timer=$!
    local pid=""
    for _ in $(seq 50); do pid=$(pgrep -P "$timer" | head -1); [ -n "$pid" ] && break; sleep 0.1; done
    while kill -0 "$timer" 2>/dev/null; do
      if [ -n "$pid" ] && [ -r "/proc/$pid/smaps_rollup" ]; then
        echo "$(date +%s.%N) $(awk '/^Rss:|^Anonymous:|^Pss_Shmem:/{printf "%s %s ", $1, $2}' "/proc/$pid/smaps_rollup" 2>/dev/null)" >>"$dir/rss.txt"
      fi
      sleep 2
    done
    wait "$timer"
  )
  for name in ffplay pulse xvfb; do kill "$(cat "$dir/$name.pid")" 2>/dev/null; done
  sleep 1
  rm -rf "$runtime" "$dir/takes"
}

summary() {
  local label=$1 dir=$2
  local rss user sys cpu handed dropped
  rss=$(awk -F': ' '/Maximum resident/{print $2}' "$dir/time.txt")
  user=$(awk -F': ' '/User time/{print $2}' "$dir/time.txt")
  sys=$(awk -F': ' '/System time/{print $2}' "$dir/time.txt")
  cpu=$(awk -F': ' '/Percent of CPU/{print $2}' "$dir/time.txt")
  handed=$(grep -o '"handedFrames":[0-9]*' "$dir/stdout.txt" | head -1 | cut -d: -f2)
  dropped=$(grep -o '"droppedFrames":[0-9]*' "$dir/stdout.txt" | head -1 | cut -d: -f2)
  printf '%-40s peak %6.1f MB  cpu %4s  %6.1f s  frames %5s dropped %3s  %5.1f ms/frame  %s\n' \
    "$label" "$(echo "$rss / 1024" | bc -l)" "$cpu" "$(echo "$user + $sys" | bc -l)" "${handed:-?}" "${dropped:-?}" \
    "$(echo "($user + $sys) * 1000 / ${handed:-1}" | bc -l)" "$(sed 's/.*load average/load/' "$dir/load.txt")"
}

mkdir -p "$OUT"
for run in $(seq "$RUNS"); do
  index=0
  for program in "$@"; do
    index=$((index + 1))
    take "$program" "$OUT/$index-$run"
    summary "$(basename "$program") #$run" "$OUT/$index-$run"
  done
done
