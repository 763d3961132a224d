#!/usr/bin/env bash
# A take of the real program on a busy machine, as a user records: Xvfb 1920x1080 with openbox and
# a full-screen ffplay testsrc2 window changing every frame, a PulseAudio server of its own (a null
# sink `speakers` as default sink; a null sink `micsink` with a remapped source `mic` as default
# source), a steady tone played into each (440 Hz into the microphone, 660 Hz into the computer's
# sound) for the whole take. The program runs on two cores (-c) beside LOOPS busy shell loops on
# the same cores; everything else runs on other cores. Super+Shift+5 and Return start a take of the
# whole screen with both sounds; after SECONDS, Super+Shift+9 (Stop Recording) stops it.
#
# Per run and program: stop_s, from the Stop key to the log's "screencast stopped" line (the take's
# movie, input track, meta.json and mixdown written); per sound track of the movie, the seconds of
# silence in it (ffmpeg silencedetect, -50 dB, 20 ms): with a tone playing throughout, every
# second of silence is sound lost, and the silence it begins with (lead); and the movie's length.
# The take's mixdown (made at its stop, or at the start right after when a quit cut the stop short)
# holds both sounds in one track: per tone, its seconds without that tone and those it begins with.
# Several programs run alternately.
#
# -e says how the take ends: stop (Super+Shift+9, the default), term (SIGTERM, the session's quit,
# instead of Stop), quit (`PROGRAM --quit` instead of Stop), stopterm (Super+Shift+9, then SIGTERM
# -w seconds later, while the take finishes). Each run also reports whether the take kept its
# meta.json, the program's exit status, and whether a start of the program right after (same
# home, no load) lists the take in its recordings index within two minutes (listed yes/no).
#
# -x runs xcompmgr, a compositing manager, beside openbox. -D SECONDS turns drawing on (Super+
# Shift+7) that long into the take, for the rest of it; each run then also reports the pictures a
# second the movie shows (the frames left once ffmpeg's mpdecimate has dropped repeats of the one
# before) from the second second of the take until drawing came on, and from a second after that
# to the take's end: with a screen that changes every frame, how fast the capture goes on.
#
#   bench/take_under_load.sh [-s SECONDS] [-l LOOPS] [-c CORES] [-d DISPLAY] [-n RUNS] [-o OUT]
#                            [-e stop|term|quit|stopterm] [-w SECONDS] [-x] [-D SECONDS] PROGRAM...
set -u
# shellcheck source=bench/desktop_bench.sh
source "$(dirname "${BASH_SOURCE[0]}")/desktop_bench.sh"
SECS=60
LOOPS=6
CORES=0,1
DNUM=661
RUNS=1
OUT=/tmp/take_under_load
END=stop
WAIT=1
COMPOSITOR=
DRAW=
while getopts "s:l:c:d:n:o:e:w:xD:" option; do
  case $option in
    s) SECS=$OPTARG ;;
    l) LOOPS=$OPTARG ;;
    c) CORES=$OPTARG ;;
    d) DNUM=$OPTARG ;;
    n) RUNS=$OPTARG ;;
    o) OUT=$OPTARG ;;
    e) END=$OPTARG ;;
    w) WAIT=$OPTARG ;;
    x) COMPOSITOR=1 ;;
    D) DRAW=$OPTARG ;;
    *) exit 64 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "usage: $0 [-s SECONDS] [-l LOOPS] [-c CORES] [-d DISPLAY] [-n RUNS] [-o OUT] [-e stop|term|quit|stopterm] [-w SECONDS] [-x] [-D SECONDS] PROGRAM..." >&2; exit 64; }
[ -z "$COMPOSITOR" ] || command -v xcompmgr >/dev/null || { echo "missing xcompmgr" >&2; exit 69; }
case $END in stop | term | quit | stopterm) ;; *) echo "unknown -e $END" >&2; exit 64 ;; esac
for tool in Xvfb xdpyinfo openbox pulseaudio pactl pacat ffmpeg ffprobe ffplay xdotool taskset python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 69; }
done
# The other cores: what is not the program's.
OTHERS=$(other_cores "$CORES")

settings() {
  python3 - "$1" <<'EOF'
import base64, json, sys
shortcuts = {"screencast": {"keyCode": 23, "modifiers": 768, "displayName": "⇧⌘5"},
             "screencastStop": {"keyCode": 25, "modifiers": 768, "displayName": "⇧⌘9"},
             "screencastDraw": {"keyCode": 26, "modifiers": 768, "displayName": "⇧⌘7"}}
values = {
    "didCompleteOnboarding": {"type": "boolean", "value": True},
    "lastLaunchedVersion": {"type": "string", "value": "0.1.0"},
    "enabledCapabilities": {"type": "array", "value": [{"type": "string", "value": "screenshotTools"}]},
    "capabilityShortcuts": {"type": "data", "value": base64.b64encode(json.dumps(shortcuts).encode()).decode()},
}
json.dump({"version": 1, "values": values}, open(sys.argv[1], "w"))
EOF
}

# Seconds of silence in audio stream $2 of movie $1.
silence() {
  ffmpeg -nostdin -hide_banner -nostats -i "$1" -map "0:$2" -af aformat=channel_layouts=mono,silencedetect=noise=-50dB:d=0.02 -f null - 2>&1 |
    awk '/silence_duration/ { for (i = 1; i <= NF; i++) if ($i == "silence_duration:") s += $(i + 1) } END { printf "%.2f", s + 0 }'
}

# Per tone of the take (440 Hz: the microphone, 660 Hz: the computer's sound), the seconds of
# audio stream $2 of movie $1 without it (below -50 dB in 80 ms Hann windows stepped by 20 ms), and
# the seconds it begins without it: what a mixdown lost of each sound.
tones() {
  python3 - "$1" "$2" <<'PYTHON'
import math, struct, subprocess, sys
raw = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", sys.argv[1], "-map", "0:" + sys.argv[2], "-ac", "1",
                      "-ar", "8000", "-f", "s16le", "-"], capture_output=True).stdout
x = struct.unpack("<%dh" % (len(raw) // 2), raw)
size, step = 640, 160
window = [0.5 - 0.5 * math.cos(2 * math.pi * i / (size - 1)) for i in range(size)]
def level(at, frequency):
    k = 2 * math.cos(2 * math.pi * frequency / 8000)
    s1 = s2 = 0.0
    for j in range(size):
        s1, s2 = x[at + j] * window[j] + k * s1 - s2, s1
    power = (s1 * s1 + s2 * s2 - k * s1 * s2) / ((size * 0.5) ** 2 / 4) / 32768 ** 2
    return 10 * math.log10(power + 1e-20)
report = []
for name, frequency in (("microphone", 440), ("computer", 660)):
    quiet = [level(at, frequency) < -50 for at in range(0, len(x) - size + 1, step)]
    lead = next((i for i, q in enumerate(quiet) if not q), len(quiet))
    report.append("mixdown_%s_silence_s %.2f mixdown_%s_lead_s %.2f" % (name, sum(quiet) * 0.02, name, lead * 0.02))
print(" ".join(report))
PYTHON
}

# Seconds of silence audio stream $2 of movie $1 begins with.
lead() {
  ffmpeg -nostdin -hide_banner -nostats -i "$1" -map "0:$2" -af aformat=channel_layouts=mono,silencedetect=noise=-50dB:d=0.02 -f null - 2>&1 |
    awk '/silence_start:/ && !seen { seen = 1; for (i = 1; i <= NF; i++) if ($i == "silence_start:") first = $(i + 1) }
         /silence_end:/ && !ended && first != "" && first + 0 < 0.001 { ended = 1; for (i = 1; i <= NF; i++) if ($i == "silence_end:") e = $(i + 1) }
         END { printf "%.2f", (first != "" && first + 0 < 0.001) ? e + 0 : 0 }'
}

# Pictures a second movie $1 shows from 1 s to $2 s (before drawing) and from $2 + 1 s to its end
# (while drawing): frames left by mpdecimate, by their times.
pace() {
  ffmpeg -nostdin -hide_banner -nostats -i "$1" -map 0:v:0 -vf mpdecimate,showinfo -f null - 2>&1 |
    awk -v on="$2" '/showinfo.*pts_time:/ { for (i = 1; i <= NF; i++) if ($i ~ /^pts_time:/) { split($i, p, ":"); t = p[2] + 0 }
                       if (t >= 1 && t < on) before++; if (t >= on + 1) { during++; if (t > last) last = t } }
                     END { printf "pictures_per_s_before_drawing %.1f pictures_per_s_while_drawing %.1f",
                                  before / (on - 1), (last > on + 1) ? during / (last - on - 1) : 0 }'
}

take() {
  local program=$1 dir=$2
  rm -rf "$dir"; mkdir -p "$dir"
  local run; run=$(mktemp -d "$dir/run.XXXX")
  local home=$run/home
  mkdir -p "$home/config/Vellumet" "$home/xdg" "$home/data" "$home/cache"
  chmod 700 "$home/xdg"
  settings "$home/config/Vellumet/app.vellumet.json"
  local pids=()
  (
    unset QT_QPA_PLATFORM VL_CONFIG_HOME VL_ENGINES_DIR WAYLAND_DISPLAY XDG_SESSION_TYPE DBUS_SESSION_BUS_ADDRESS
    export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache
    export XDG_RUNTIME_DIR=$home/xdg XDG_DATA_DIRS=$home/none
    start_desktop "$dir" "$home"
    if [ -n "$COMPOSITOR" ]; then
      taskset -c "$OTHERS" xcompmgr >"$dir/xcompmgr.log" 2>&1 &
      echo $! >>"$dir/pids"
    fi
    SDL_AUDIODRIVER=dummy taskset -c "$OTHERS" ffplay -hide_banner -loglevel error -an -fs -noborder -left 0 -top 0 \
      -f lavfi -i testsrc2=size=1920x1080:rate=30 >"$dir/ffplay.log" 2>&1 &
    echo $! >>"$dir/pids"
    # The tones, for longer than any take: one process each, played straight into its sink, so that
    # the pid noted is all there is to stop.
    taskset -c "$OTHERS" ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=48000:duration=3600 -ac 1 \
      -f pulse -device micsink microphone-tone 2>"$dir/tone-microphone.log" &
    echo $! >>"$dir/pids"
    taskset -c "$OTHERS" ffmpeg -v error -f lavfi -i sine=frequency=660:sample_rate=48000:duration=3600 -ac 2 \
      -f pulse -device speakers computer-tone 2>"$dir/tone-computer.log" &
    echo $! >>"$dir/pids"
    # The program's log, each line stamped as it comes (by a reader on the other cores).
    taskset -c "$CORES" "$program" >"$dir/stdout.txt" 2> >(taskset -c "$OTHERS" bash -c \
      'while IFS= read -r line; do printf "%s %s\n" "$(date +%s.%N)" "$line"; done' >"$dir/log.txt") &
    local app=$!
    echo $app >"$dir/app.pid"
    wait_line "$dir/stdout.txt" "vellumet: ready" 60 >/dev/null || { echo "no ready line" >&2; }
    for ((i = 0; i < LOOPS; i++)); do
      taskset -c "$CORES" sh -c 'while :; do :; done' &
      echo $! >>"$dir/loops"
    done
    sleep 1
    uptime >"$dir/load.txt"
    xdotool key super+shift+5
    wait_line "$dir/log.txt" "screencast picker opened" 60 >/dev/null || echo "no picker" >&2
    xdotool key Return
    local started; started=$(wait_line "$dir/log.txt" "screencast started" 60) || echo "no start" >&2
    if [ -n "$DRAW" ]; then
      sleep "$DRAW"
      xdotool key super+shift+7
      wait_line "$dir/log.txt" "screencast drawing on" 60 >/dev/null || echo "no drawing" >&2
      # In the take's own seconds: from its logged start to the key.
      python3 -c "print('%.2f' % ($(date +%s.%N) - ${started%% *}))" >"$dir/drawing.txt"
      sleep "$(python3 -c "print(max(0.0, $SECS - $DRAW))")"
    else
      sleep "$SECS"
    fi
    local asked; asked=$(date +%s.%N)
    case $END in
      stop | stopterm) xdotool key super+shift+9 ;;
      term) kill -TERM "$app" ;;
      quit) "$program" --quit >/dev/null 2>&1 ;;
    esac
    [ "$END" = stopterm ] && { sleep "$WAIT"; kill -TERM "$app"; }
    # A quit ends the program, finished or not: the line is looked for once it has gone.
    [ "$END" = stop ] || for _ in $(seq 600); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
    local line; line=$(wait_line "$dir/log.txt" "screencast stopped" "$([ "$END" = stop ] && echo 600 || echo 2)")
    local done_at=${line%% *}
    # No line (a quit ended the program before its stop was over): no figure.
    [ -n "$done_at" ] && python3 -c "print('stop_s %.2f' % ($done_at - $asked))" >"$dir/stop.txt" 2>/dev/null || echo "stop_s none" >"$dir/stop.txt"
    [ -f "$dir/loops" ] && for pid in $(cat "$dir/loops"); do kill "$pid" 2>/dev/null; done
    kill -TERM "$app" 2>/dev/null
    for _ in $(seq 600); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
    wait "$app"; echo "exit $?" >"$dir/exit.txt"
    local kept=no
    ls "$home"/data/Vellumet/screengrabs/recordings/*/meta.json >/dev/null 2>&1 && kept=yes
    echo "meta $kept" >"$dir/meta.txt"
    # A start right after, on the same home and display, without load: does it list the take?
    local index=$home/data/Vellumet/screengrabs/recordings.json
    "$program" >"$dir/stdout-2.txt" 2>"$dir/log-2.txt" &
    local again=$!
    local listed=no
    for _ in $(seq 1200); do
      if [ -f "$index" ] && python3 -c "import json, sys; sys.exit(0 if json.load(open('$index')).get('recordings') else 1)" 2>/dev/null; then
        listed=yes; break
      fi
      sleep 0.1
    done
    echo "listed $listed" >"$dir/listed.txt"
    # And its mixdown, which a take ended by a quit gets only from this start (up to two minutes).
    for _ in $(seq 1200); do
      [ "$listed" = yes ] || break
      python3 -c "import json, sys; sys.exit(0 if any(v.get('mixdown') for r in json.load(open('$index'))['recordings'] for v in r.get('videos', [])) else 1)" 2>/dev/null && break
      sleep 0.1
    done
    kill -TERM "$again" 2>/dev/null
    for _ in $(seq 600); do kill -0 "$again" 2>/dev/null || break; sleep 0.1; done
    for pid in $(tac "$dir/pids"); do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
  )
  local ending; ending="$(cat "$dir/exit.txt" 2>/dev/null) $(cat "$dir/listed.txt" 2>/dev/null)"
  local movie; movie=$(ls "$home"/data/Vellumet/screengrabs/recordings/*/video-1.mov 2>/dev/null | head -1)
  if [ -z "$movie" ]; then
    echo "$(cat "$dir/stop.txt") movie none $ending"
    return
  fi
  local length; length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$movie")
  local report="$(cat "$dir/stop.txt") movie_s $(printf %.2f "$length") $(cat "$dir/meta.txt") $ending"
  local index channels
  while IFS=, read -r index channels; do
    local name=microphone; [ "$channels" = 2 ] && name=computer
    report="$report ${name}_silence_s $(silence "$movie" "$index") ${name}_lead_s $(lead "$movie" "$index")"
  done < <(ffprobe -v error -select_streams a -show_entries stream=index,channels -of csv=p=0 "$movie")
  local mixdown=${movie%.mov}-mixdown.mp4
  if [ -f "$mixdown" ]; then
    report="$report $(tones "$mixdown" "$(ffprobe -v error -select_streams a -show_entries stream=index -of csv=p=0 "$mixdown" | head -1)")"
  else
    report="$report mixdown none"
  fi
  if [ -n "$DRAW" ] && [ -f "$dir/drawing.txt" ]; then
    report="$report $(pace "$movie" "$(cat "$dir/drawing.txt")")"
  fi
  local dropped; dropped=$(grep -o "screencast frames dropped display=1 count=[0-9]*" "$dir/log.txt" | grep -o "[0-9]*$" | head -1)
  echo "$report frames_dropped ${dropped:-0} load $(awk -F'load average: ' '{print $2}' "$dir/load.txt")"
}

for ((r = 1; r <= RUNS; r++)); do
  n=0
  for program in "$@"; do
    n=$((n + 1))
    echo "program $n run $r: $(take "$program" "$OUT/$n-$r")"
  done
done
