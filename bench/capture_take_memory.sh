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
# With -r VELLUMET (the built program, build/src/vellumet), each run also makes the same take in
# the real program, as a user does: the program starts in a home of its own, under openbox and with
# a session bus of its own, on the same kind of session, with ScreenGrabs on; Super+Shift+5 opens
# its picker, Return takes the whole screen (both sounds are on by default; the countdown runs),
# and SECONDS after the take started, Stop Recording's key (Super+Shift+9, bound for the run) ends
# it. Measured on the program's process: its peak RSS (VmHWM, start-up included), its RSS before
# the take, the CPU seconds and % from the "screencast started" line to the "screencast stopped"
# line, and /proc/PID/smaps_rollup every 2 s in OUT/vellumet-<i>/rss.txt.
#
#   bench/capture_take_memory.sh [-s SECONDS] [-n RUNS] [-d DISPLAY_NUMBER] [-o OUT] [-c CORES] [-r VELLUMET]
#                                [PROGRAM...]
set -u
SECS=90
RUNS=1
DNUM=77
OUT=/tmp/capture_take_memory
CORES=2-7
REAL=""
while getopts "s:n:d:o:c:r:" option; do
  case $option in
    s) SECS=$OPTARG ;;
    n) RUNS=$OPTARG ;;
    d) DNUM=$OPTARG ;;
    o) OUT=$OPTARG ;;
    c) CORES=$OPTARG ;;
    r) REAL=$OPTARG ;;
    *) exit 64 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || [ -n "$REAL" ] || {
  echo "usage: $0 [-s SECONDS] [-n RUNS] [-d DISPLAY] [-o OUT] [-c CORES] [-r VELLUMET] [PROGRAM...]" >&2; exit 64; }
for tool in Xvfb xdpyinfo pulseaudio pactl ffplay /usr/bin/time bc; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 69; }
done
if [ -n "$REAL" ]; then
  for tool in openbox xdotool dbus-daemon base64; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup --tests installs it)" >&2; exit 69; }
  done
  [ -x "$REAL" ] || { echo "missing $REAL: build the program first" >&2; exit 69; }
fi

# shellcheck source=recording_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/recording_session.sh"

# Starts Xvfb, PulseAudio and the changing picture of one take in $1, with $2 as runtime folder.
session_start() {
  recording_session_start "$1" "$2" "$DNUM" "$CORES" testsrc2=size=1920x1080:rate=30
}

session_stop() {
  local dir=$1 name
  for name in vellumet openbox bus ffplay pulse xvfb; do
    [ -f "$dir/$name.pid" ] && kill "$(cat "$dir/$name.pid")" 2>/dev/null
  done
  sleep 1
}

# Appends one sample of the process's memory to $2/rss.txt.
sample_rss() {
  local pid=$1 dir=$2
  [ -r "/proc/$pid/smaps_rollup" ] || return 0
  echo "$(date +%s.%N) $(awk '/^Rss:|^Anonymous:|^Pss_Shmem:/{printf "%s %s ", $1, $2}' "/proc/$pid/smaps_rollup" 2>/dev/null)" >>"$dir/rss.txt"
}

take() {
  local program=$1 dir=$2
  rm -rf "$dir"; mkdir -p "$dir"
  local runtime; runtime=$(mktemp -d); chmod 700 "$runtime"
  (
    export XDG_RUNTIME_DIR=$runtime HOME=$runtime DISPLAY=:$DNUM
    session_start "$dir" "$runtime"
    uptime >"$dir/load.txt"
    taskset -c "$CORES" /usr/bin/time -v -o "$dir/time.txt" "$program" --capture system --fps 30 --stop "$SECS" \
      --system-audio --microphone --folder "$dir/takes" >"$dir/stdout.txt" 2>"$dir/stderr.txt" &
    local timer=$!
    local pid=""
    for _ in $(seq 50); do pid=$(pgrep -P "$timer" | head -1); [ -n "$pid" ] && break; sleep 0.1; done
    while kill -0 "$timer" 2>/dev/null; do
      [ -n "$pid" ] && sample_rss "$pid" "$dir"
      sleep 2
    done
    wait "$timer"
    session_stop "$dir"
  )
  rm -rf "$runtime" "$dir/takes"
}

# Waits up to 60 s for a line of the real program's log in $1/stderr.txt; false when none came.
logged() {
  local dir=$1 line=$2
  for _ in $(seq 600); do
    grep -q "$line" "$dir/stderr.txt" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# CPU seconds (user + system) the process has used so far.
cpu_seconds() {
  awk -v tick="$(getconf CLK_TCK)" '{print ($14 + $15) / tick}' "/proc/$1/stat"
}

# The take in the real program (see the top).
take_real() {
  local dir=$1
  rm -rf "$dir"; mkdir -p "$dir"
  local runtime; runtime=$(mktemp -d); chmod 700 "$runtime"
  local home=$runtime/home
  mkdir -p "$home/run" "$home/config/Vellumet" "$home/Pictures/Screenshots"
  chmod 700 "$home/run"
  local version
  version=$(sed -n 's/.*"CFBundleShortVersionString": *"\([^"]*\)".*/\1/p' "$(dirname "$REAL")/share/vellumet/Info.json")
  # Record Screen on Super+Shift+5 and Stop Recording on Super+Shift+9, in their stored form (23 is
  # the 5 key, 25 the 9 key; 768 is Shift with the primary modifier).
  local shortcuts
  shortcuts=$(printf '%s' '{"screencast": {"keyCode": 23, "modifiers": 768, "displayName": "⇧⌘5"},
    "screencastStop": {"keyCode": 25, "modifiers": 768, "displayName": "⇧⌘9"}}' | base64 -w0)
  printf '%s\n' "{\"version\": 1, \"values\": {
    \"didCompleteOnboarding\": {\"type\": \"boolean\", \"value\": true},
    \"lastLaunchedVersion\": {\"type\": \"string\", \"value\": \"$version\"},
    \"enabledCapabilities\": {\"type\": \"array\", \"value\": [{\"type\": \"string\", \"value\": \"quickSearch\"},
                                                              {\"type\": \"string\", \"value\": \"screenshotTools\"}]},
    \"capabilityShortcuts\": {\"type\": \"data\", \"value\": \"$shortcuts\"}}}" \
    >"$home/config/Vellumet/app.vellumet.json"
  (
    export HOME=$home XDG_RUNTIME_DIR=$home/run DISPLAY=:$DNUM XDG_CONFIG_HOME=$home/config
    export XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_DATA_DIRS=$home/none
    unset QT_QPA_PLATFORM VL_CONFIG_HOME VL_ENGINES_DIR WAYLAND_DISPLAY XDG_SESSION_TYPE
    session_start "$dir" "$runtime"
    local bus
    bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
    export DBUS_SESSION_BUS_ADDRESS=${bus%%$'\n'*}
    echo "${bus##*$'\n'}" >"$dir/bus.pid"
    taskset -c "$CORES" openbox >"$dir/openbox.log" 2>&1 &
    echo $! >"$dir/openbox.pid"
    sleep 1
    uptime >"$dir/load.txt"
    taskset -c "$CORES" "$REAL" >"$dir/stdout.txt" 2>"$dir/stderr.txt" &
    local pid=$!
    echo "$pid" >"$dir/vellumet.pid"
    for _ in $(seq 600); do grep -q "vellumet: ready" "$dir/stdout.txt" 2>/dev/null && break; sleep 0.1; done
    sleep 2
    echo "before $(awk '/^VmRSS/{print $2}' "/proc/$pid/status")" >"$dir/real.txt"
    xdotool key super+shift+5
    if ! logged "$dir" "screencast picker opened"; then
      echo "no picker" >>"$dir/real.txt"; session_stop "$dir"; exit 1
    fi
    sleep 1
    xdotool key Return
    if ! logged "$dir" "screencast started"; then
      echo "no take" >>"$dir/real.txt"; session_stop "$dir"; exit 1
    fi
    local started cpu0 stopped
    started=$(date +%s.%N)
    cpu0=$(cpu_seconds "$pid")
    local end; end=$(echo "$started + $SECS" | bc -l)
    while [ "$(echo "$(date +%s.%N) < $end" | bc -l)" = 1 ]; do
      sample_rss "$pid" "$dir"
      sleep 2
    done
    xdotool key super+shift+9
    logged "$dir" "screencast stopped" || echo "no stop" >>"$dir/real.txt"
    stopped=$(date +%s.%N)
    sample_rss "$pid" "$dir"
    echo "cpu $(echo "$(cpu_seconds "$pid") - $cpu0" | bc -l) over $(echo "$stopped - $started" | bc -l)" >>"$dir/real.txt"
    echo "peak $(awk '/^VmHWM/{print $2}' "/proc/$pid/status")" >>"$dir/real.txt"
    grep -o "screencast started.*" "$dir/stderr.txt" | head -1 >>"$dir/real.txt"
    grep -o "screencast stopped.*" "$dir/stderr.txt" | head -1 >>"$dir/real.txt"
    "$REAL" --quit >/dev/null 2>&1
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    session_stop "$dir"
  )
  rm -rf "$runtime"
}

summary_real() {
  local label=$1 dir=$2
  local before peak cpu seconds
  before=$(awk '/^before/{print $2}' "$dir/real.txt" 2>/dev/null)
  peak=$(awk '/^peak/{print $2}' "$dir/real.txt" 2>/dev/null)
  cpu=$(awk '/^cpu/{print $2}' "$dir/real.txt" 2>/dev/null)
  seconds=$(awk '/^cpu/{print $4}' "$dir/real.txt" 2>/dev/null)
  if [ -z "$peak" ] || [ -z "$seconds" ]; then
    printf '%-40s no take (see %s)\n' "$label" "$dir"
    return
  fi
  printf '%-40s peak %6.1f MB  before the take %6.1f MB  cpu %4.0f%%  %6.1f s over %5.1f s  %s  %s\n' \
    "$label" "$(echo "$peak / 1024" | bc -l)" "$(echo "$before / 1024" | bc -l)" \
    "$(echo "$cpu * 100 / $seconds" | bc -l)" "$cpu" "$seconds" "$(grep -o 'duration_ms=[0-9]*' "$dir/real.txt")" \
    "$(sed 's/.*load average/load/' "$dir/load.txt")"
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
  if [ -n "$REAL" ]; then
    take_real "$OUT/vellumet-$run"
    summary_real "vellumet (the program) #$run" "$OUT/vellumet-$run"
  fi
done
