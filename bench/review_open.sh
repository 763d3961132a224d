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
# Every key goes to the window it is meant for once that window has the keyboard (openbox names it
# active and the X input focus is on it; the picker, which grabs the keyboard, once it shows): the
# picker's Return, the review's Escape, and the panel's Ctrl+2, Down and Ctrl+E, pressed one after
# the other as a user who knows them does. What the keys act on is waited for in the program's log:
# ready, the picker opened, the take started and stopped, the recordings index loaded. A wait that
# runs out, or a key that xdotool could not press, ends the run: it prints "failed: <what>", the
# remaining figures are not measured, and the script exits 1 once every run is done.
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
for tool in Xvfb xdpyinfo xset openbox pulseaudio pactl ffmpeg xdotool taskset python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 69; }
done
OTHERS=$(other_cores "$CORES")

# The clock in nanoseconds, read without starting a process (bash's EPOCHREALTIME, microseconds).
now_ns() { echo "${EPOCHREALTIME/[.,]/}000"; }
# Seconds between two readings of now_ns, with two decimals.
seconds_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b - a) / 1e9 }'; }

# Waits (up to $2 s) until a viewable window is named $1; prints the time it was seen (now_ns).
wait_shown() {
  local name=$1 deadline=$(($(now_ns) + $2 * 1000000000))
  while (($(now_ns) < deadline)); do
    if xdotool search --onlyvisible --name "^$name\$" >/dev/null 2>&1; then now_ns; return 0; fi
    sleep 0.02
  done
  return 1
}

# Waits (up to $2 s) until no viewable window is named $1.
wait_gone() {
  local name=$1 deadline=$(($(now_ns) + $2 * 1000000000))
  while (($(now_ns) < deadline)); do
    xdotool search --onlyvisible --name "^$name\$" >/dev/null 2>&1 || return 0
    sleep 0.05
  done
  return 1
}

# The window that has the keyboard: the one openbox names active, once the X input focus is on it
# too (openbox names a window before the program takes the focus); none (status 1) otherwise.
keyboard_window() {
  local active focus
  active=$(xdotool getactivewindow 2>/dev/null) || return 1
  focus=$(xdotool getwindowfocus 2>/dev/null) || return 1
  [ -n "$active" ] && [ "$active" = "$focus" ] || return 1
  echo "$active"
}

# Waits (up to $2 s) until a window of process $1, other than window $3 (when given), has the
# keyboard; prints its id.
wait_keyboard() {
  local pid=$1 deadline=$(($(now_ns) + $2 * 1000000000)) not=${3:-} window
  while (($(now_ns) < deadline)); do
    if window=$(keyboard_window) && [ "$window" != "$not" ] \
      && [ "$(xdotool getwindowpid "$window" 2>/dev/null)" = "$pid" ]; then
      echo "$window"
      return 0
    fi
    sleep 0.02
  done
  return 1
}

# Waits (up to $2 s) until a window of process $1 is viewable.
wait_program_shows() {
  local pid=$1 deadline=$(($(now_ns) + $2 * 1000000000))
  while (($(now_ns) < deadline)); do
    xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1 && return 0
    sleep 0.02
  done
  return 1
}

# Presses keys $2... while window $1 has the keyboard; false (and nothing pressed) when it has not.
press_in() {
  local window=$1
  shift
  [ "$(keyboard_window)" = "$window" ] || return 1
  xdotool key "$@"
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

# In a run's subshell: ends the run, saying which wait ran out.
failed() {
  echo "failed: $*" >>"$RESULT"
  echo "failed: $*" >&2
  exit 1
}

# Super+Space, then (once the panel has the keyboard) Ctrl+2, Down and Ctrl+E until the review
# shows (TIMEOUT s after each Ctrl+E, three at most): "<seconds from the first Ctrl+E> presses <n>",
# or "none presses 3". A Ctrl+E that showed nothing: the user tries again, in the panel if it still
# has the keyboard, else in the panel opened again.
open_from_tab() {
  local app=$1 panel first presses shown window
  # Super+Space toggles the panel: pressed only while no window of the program has the keyboard.
  if window=$(keyboard_window) && [ "$(xdotool getwindowpid "$window" 2>/dev/null)" = "$app" ]; then
    failed "a window of the program ($(xdotool getwindowname "$window" 2>/dev/null)) had the keyboard before Super+Space"
  fi
  xdotool key super+space || failed "xdotool could not press super+space"
  panel=$(wait_keyboard "$app" 60) || failed "the panel never took the keyboard"
  press_in "$panel" ctrl+2 || failed "the panel lost the keyboard before Ctrl+2"
  for presses in 1 2 3; do
    press_in "$panel" Down || failed "the panel lost the keyboard before Down (press $presses)"
    [ "$(keyboard_window)" = "$panel" ] || failed "the panel lost the keyboard before Ctrl+E (press $presses)"
    [ "$presses" = 1 ] && first=$(now_ns)
    xdotool key ctrl+e || failed "xdotool could not press ctrl+e"
    if shown=$(wait_shown "Edit Recording" "$TIMEOUT"); then
      echo "$(seconds_between "$first" "$shown") presses $presses"
      return
    fi
    [ "$presses" = 3 ] && break
    if [ "$(keyboard_window)" != "$panel" ]; then
      if window=$(keyboard_window) && [ "$(xdotool getwindowpid "$window" 2>/dev/null)" = "$app" ]; then
        failed "after Ctrl+E another window of the program ($(xdotool getwindowname "$window" 2>/dev/null)) has the keyboard"
      fi
      xdotool key super+space || failed "xdotool could not press super+space"
      panel=$(wait_keyboard "$app" 60) || failed "the panel never took the keyboard again (press $((presses + 1)))"
    fi
  done
  echo "none presses 3"
}

# Ends the program $1 as the session's quit does, within 30 s; false when it stayed.
stop_program() {
  local app=$1 i
  kill -TERM "$app" 2>/dev/null
  for ((i = 0; i < 300; i++)); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app" 2>/dev/null; then
    kill -KILL "$app" 2>/dev/null
    wait "$app" 2>/dev/null
    return 1
  fi
  wait "$app" 2>/dev/null
  return 0
}

run() {
  local program=$1 dir=$2
  rm -rf "$dir"; mkdir -p "$dir"
  local home=$dir/home
  mkdir -p "$home/config/Vellumet" "$home/xdg" "$home/data" "$home/cache" "$home/Pictures/Screenshots"
  chmod 700 "$home/xdg"
  settings "$home/config/Vellumet/app.vellumet.json"
  RESULT=$dir/result.txt
  : >"$RESULT"
  (
    app=
    # shellcheck disable=SC2317 # run by the trap
    cleanup() {
      [ -n "$app" ] && kill -0 "$app" 2>/dev/null && stop_program "$app"
      uptime >"$dir/load.txt"
      [ -f "$dir/loops" ] && for pid in $(cat "$dir/loops"); do kill "$pid" 2>/dev/null; done
      [ -f "$dir/pids" ] && for pid in $(tac "$dir/pids"); do kill "$pid" 2>/dev/null; done
      wait 2>/dev/null
    }
    trap cleanup EXIT
    unset QT_QPA_PLATFORM VL_CONFIG_HOME VL_ENGINES_DIR WAYLAND_DISPLAY XDG_SESSION_TYPE DBUS_SESSION_BUS_ADDRESS
    export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache
    export XDG_RUNTIME_DIR=$home/xdg XDG_DATA_DIRS=$home/none
    # Another X server on the display would get every key of the run.
    [ -e "/tmp/.X11-unix/X$DNUM" ] || [ -e "/tmp/.X$DNUM-lock" ] && failed "display :$DNUM is taken (-d picks another)"
    start_desktop "$dir" "$home" || failed "the sound server took no default sink or source"
    kill -0 "$(head -n 1 "$dir/pids")" 2>/dev/null && xdpyinfo >/dev/null 2>&1 || failed "Xvfb :$DNUM did not start"
    xset r off || failed "xset"
    taskset -c "$OTHERS" ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=48000:duration=3600 -ac 1 \
      -f pulse -device micsink microphone-tone 2>"$dir/tone.log" &
    echo $! >>"$dir/pids"
    for ((i = 0; i < LOOPS; i++)); do
      taskset -c "$CORES" sh -c 'while :; do :; done' &
      echo $! >>"$dir/loops"
    done

    taskset -c "$CORES" "$program" >"$dir/stdout.txt" 2>"$dir/log.txt" &
    app=$!
    wait_line "$dir/stdout.txt" "vellumet: ready" 120 >/dev/null || failed "no ready line"
    xdotool key super+shift+5 || failed "xdotool could not press super+shift+5"
    wait_line "$dir/log.txt" "screencast picker opened" 60 >/dev/null || failed "the picker never opened"
    # The picker grabs the keyboard (its panels bypass the window manager) before it says it opened;
    # Return goes to it once its panel shows.
    wait_program_shows "$app" 60 || failed "the picker never showed"
    xdotool key Return || failed "xdotool could not press Return"
    wait_line "$dir/log.txt" "screencast started" 60 >/dev/null || failed "the take never started"
    # The take's length: what is recorded, not a wait for the program.
    sleep "$SECS"
    local asked shown
    asked=$(now_ns)
    xdotool key super+shift+9 || failed "xdotool could not press super+shift+9"
    shown=$(wait_shown "Edit Recording" 60) || failed "no review 60 s after Stop"
    echo "stop_review_s $(seconds_between "$asked" "$shown")" >>"$RESULT"
    local review
    review=$(wait_keyboard "$app" 60) || failed "the review never took the keyboard"
    press_in "$review" Escape || failed "the review lost the keyboard before Escape"
    wait_gone "Edit Recording" 60 || failed "the review stayed after Escape"
    # The take is listed before the tab is opened.
    wait_line "$dir/log.txt" "screencast stopped" 60 >/dev/null || failed "the take never stopped"
    local opened
    opened=$(open_from_tab "$app") || exit 1
    echo "tab_review_s $opened" >>"$RESULT"
    if [ "${opened%% *}" != none ]; then
      review=$(wait_keyboard "$app" 60) || failed "the review from the tab never took the keyboard"
      press_in "$review" Escape || failed "the review from the tab lost the keyboard before Escape"
      wait_gone "Edit Recording" 60 || failed "the review from the tab stayed after Escape"
    fi
    stop_program "$app" || failed "the program did not end within 30 s of SIGTERM"
    app=

    taskset -c "$CORES" "$program" >"$dir/stdout-2.txt" 2>"$dir/log-2.txt" &
    app=$!
    wait_line "$dir/stdout-2.txt" "vellumet: ready" 120 >/dev/null || failed "no second ready line"
    wait_line "$dir/log-2.txt" "recordings index loaded" 60 >/dev/null || failed "the second start never loaded its recordings index"
    opened=$(open_from_tab "$app") || exit 1
    echo "first_tab_review_s $opened" >>"$RESULT"
  )
  local status=$?
  echo "$(tr '\n' ' ' <"$RESULT")load $(awk -F'load average: ' '{print $2}' "$dir/load.txt")"
  return $status
}

status=0
for ((r = 1; r <= RUNS; r++)); do
  n=0
  for program in "$@"; do
    n=$((n + 1))
    line=$(run "$program" "$OUT/$n-$r") || status=1
    echo "program $n run $r: $line"
  done
done
exit $status
