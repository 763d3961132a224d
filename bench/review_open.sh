#!/usr/bin/env bash
# How long the review of a take ("Edit Recording") takes to show in the real program, as a user
# opens it: Xvfb 1920x1080 with openbox, a PulseAudio server of its own (a null sink `speakers`
# as default sink; a null sink `micsink` with a remapped source `mic` as default source), the
# program on two cores (-c) beside LOOPS busy shell loops on the same cores (-l 0: a quiet
# machine); everything else runs on other cores.
#
# Per run:
#   stop_review_s       Super+Shift+5 and Return record the whole screen with both sounds for
#                       SECONDS; from the Stop key (Super+Shift+9) to the review's window shown.
#   tab_review_s        Escape closes that review; Super+Space, Ctrl+2 (the ScreenGrabs tab), Down
#                       (the take) and Ctrl+E: from Ctrl+E to the review shown, in the same run of
#                       the program.
#   first_tab_review_s  The program started again on the same home; the same keys: from the first
#                       Ctrl+E of that run to the review shown. A review that has not shown
#                       TIMEOUT seconds after a press reads "none"; the presses it took follow
#                       (presses 1 when the first one opened it).
# "Shown" is the window mapped and viewable (xdotool search --onlyvisible), polled every 20 ms.
#
#   bench/review_open.sh [-s SECONDS] [-l LOOPS] [-c CORES] [-d DISPLAY] [-n RUNS] [-o OUT] [-t TIMEOUT] PROGRAM...
set -u
# shellcheck source=bench/desktop_bench.sh
source "$(dirname "${BASH_SOURCE[0]}")/desktop_bench.sh"
SECS=5
LOOPS=0
CORES=0,1
DNUM=671
RUNS=1
OUT=/tmp/review_open
TIMEOUT=12
while getopts "s:l:c:d:n:o:t:" option; do
  case $option in
    s) SECS=$OPTARG ;;
    l) LOOPS=$OPTARG ;;
    c) CORES=$OPTARG ;;
    d) DNUM=$OPTARG ;;
    n) RUNS=$OPTARG ;;
    o) OUT=$OPTARG ;;
    t) TIMEOUT=$OPTARG ;;
    *) exit 64 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "usage: $0 [-s SECONDS] [-l LOOPS] [-c CORES] [-d DISPLAY] [-n RUNS] [-o OUT] [-t TIMEOUT] PROGRAM..." >&2; exit 64; }
for tool in Xvfb xdpyinfo openbox pulseaudio pactl ffmpeg xdotool taskset python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 69; }
done
OTHERS=$(other_cores "$CORES")

now() { date +%s.%N; }

# Waits (up to $2 s) until a viewable window is named $1; prints the time it was seen.
wait_shown() {
  local name=$1 limit=$2 start; start=$(now)
  while python3 -c "import sys; sys.exit(0 if $(now) - $start < $limit else 1)"; do
    if xdotool search --onlyvisible --name "^$name\$" >/dev/null 2>&1; then now; return 0; fi
    sleep 0.02
  done
  return 1
}

wait_gone() {
  local name=$1 i
  for ((i = 0; i < 300; i++)); do
    xdotool search --onlyvisible --name "^$name\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

settings() {
  python3 - "$1" <<'EOF'
import base64, json, sys
# The stored shortcuts replace the defaults: Quick Search keeps Super+Space.
shortcuts = {"quickSearch": {"keyCode": 49, "modifiers": 256, "displayName": "⌘Space"},
             "screencast": {"keyCode": 23, "modifiers": 768, "displayName": "⇧⌘5"},
             "screencastStop": {"keyCode": 25, "modifiers": 768, "displayName": "⇧⌘9"}}
values = {
    "didCompleteOnboarding": {"type": "boolean", "value": True},
    "lastLaunchedVersion": {"type": "string", "value": "0.1.0"},
    "enabledCapabilities": {"type": "array", "value": [{"type": "string", "value": "quickSearch"},
                                                      {"type": "string", "value": "screenshotTools"}]},
    "capabilityShortcuts": {"type": "data", "value": base64.b64encode(json.dumps(shortcuts).encode()).decode()},
}
json.dump({"version": 1, "values": values}, open(sys.argv[1], "w"))
EOF
}

# The active window's name.
active_name() { xdotool getactivewindow getwindowname 2>/dev/null; }

# Super+Space, Ctrl+2, Down, then Ctrl+E until the review shows (TIMEOUT s after each press, three
# presses at most): "<seconds from the first press> presses <n>", or "none presses 3".
open_from_tab() {
  local log=$1
  xdotool key super+space
  local i
  for ((i = 0; i < 100; i++)); do [ -n "$(active_name)" ] && [ "$(active_name)" != "openbox" ] && break; sleep 0.1; done
  sleep 1
  xdotool key ctrl+2
  sleep 1.5
  xdotool key Down
  sleep 1.5
  local first presses shown
  first=$(now)
  for presses in 1 2 3; do
    xdotool key ctrl+e
    if shown=$(wait_shown "Edit Recording" "$TIMEOUT"); then
      python3 -c "print('%.2f presses %d' % ($shown - $first, $presses))"
      return
    fi
    # A press that showed nothing: the user opens the panel and tries again.
    xdotool key super+space
    sleep 1
    xdotool key Down
    sleep 1
  done
  echo "none presses 3"
}

run() {
  local program=$1 dir=$2
  rm -rf "$dir"; mkdir -p "$dir"
  local home=$dir/home
  mkdir -p "$home/config/Vellumet" "$home/xdg" "$home/data" "$home/cache" "$home/Pictures/Screenshots"
  chmod 700 "$home/xdg"
  settings "$home/config/Vellumet/app.vellumet.json"
  (
    unset QT_QPA_PLATFORM VL_CONFIG_HOME VL_ENGINES_DIR WAYLAND_DISPLAY XDG_SESSION_TYPE DBUS_SESSION_BUS_ADDRESS
    export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache
    export XDG_RUNTIME_DIR=$home/xdg XDG_DATA_DIRS=$home/none
    start_desktop "$dir" "$home"
    xset r off
    taskset -c "$OTHERS" ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=48000:duration=3600 -ac 1 \
      -f pulse -device micsink microphone-tone 2>"$dir/tone.log" &
    echo $! >>"$dir/pids"
    for ((i = 0; i < LOOPS; i++)); do
      taskset -c "$CORES" sh -c 'while :; do :; done' &
      echo $! >>"$dir/loops"
    done

    taskset -c "$CORES" "$program" >"$dir/stdout.txt" 2>"$dir/log.txt" &
    local app=$!
    wait_line "$dir/stdout.txt" "vellumet: ready" 120 >/dev/null || echo "no ready line" >&2
    sleep 1
    xdotool key super+shift+5
    wait_line "$dir/log.txt" "screencast picker opened" 60 >/dev/null || echo "no picker" >&2
    sleep 0.5
    xdotool key Return
    wait_line "$dir/log.txt" "screencast started" 60 >/dev/null || echo "no start" >&2
    sleep "$SECS"
    local asked shown stop_review=none
    asked=$(now)
    xdotool key super+shift+9
    if shown=$(wait_shown "Edit Recording" 60); then
      stop_review=$(python3 -c "print('%.2f' % ($shown - $asked))")
    fi
    echo "stop_review_s $stop_review" >"$dir/result.txt"
    xdotool key Escape
    wait_gone "Edit Recording" || echo "the review stayed" >&2
    # The take is listed before the tab is opened.
    wait_line "$dir/log.txt" "screencast stopped" 60 >/dev/null || true
    sleep 1
    echo "tab_review_s $(open_from_tab "$dir/log.txt")" >>"$dir/result.txt"
    xdotool key Escape
    wait_gone "Edit Recording" || true
    kill -TERM "$app"
    for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
    wait "$app" 2>/dev/null

    taskset -c "$CORES" "$program" >"$dir/stdout-2.txt" 2>"$dir/log-2.txt" &
    app=$!
    wait_line "$dir/stdout-2.txt" "vellumet: ready" 120 >/dev/null || echo "no second ready line" >&2
    wait_line "$dir/log-2.txt" "recordings index loaded" 60 >/dev/null || true
    sleep 2
    echo "first_tab_review_s $(open_from_tab "$dir/log-2.txt")" >>"$dir/result.txt"
    kill -TERM "$app"
    for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
    wait "$app" 2>/dev/null
    uptime >"$dir/load.txt"
    [ -f "$dir/loops" ] && for pid in $(cat "$dir/loops"); do kill "$pid" 2>/dev/null; done
    for pid in $(tac "$dir/pids"); do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
  )
  echo "$(tr '\n' ' ' <"$dir/result.txt")load $(awk -F'load average: ' '{print $2}' "$dir/load.txt")"
}

for ((r = 1; r <= RUNS; r++)); do
  n=0
  for program in "$@"; do
    n=$((n + 1))
    echo "program $n run $r: $(run "$program" "$OUT/$n-$r")"
  done
done
