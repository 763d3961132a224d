#!/usr/bin/env bash
# How long a quit takes while the launch check makes a take's mixdown: a take whose finish was cut
# short before its mixdown (its record names two sound tracks and no mixdown, its movie SECONDS
# long: a tiny picture once a second and two tones) lies in the recordings folder of a fresh home
# with ScreenGrabs on. Each run starts Vellumet there, waits until the mixdown is being written (its
# hidden ".partial" file exists), sends SIGTERM (the session's quit) and times SIGTERM -> the
# process has ended; it prints that time, whether the program logged "quit deadline passed" and
# whether a part of the mixdown was left behind, then the median.
#
#   bench/launch_mixdown_quit.sh [-n RUNS] [-s SECONDS] [-e PATH_TO_VELLUMET]
#
# Needs an X server in DISPLAY (for example under `xvfb-run -n NUMBER`), openbox, dbus-daemon,
# ffmpeg. Default executable: build/src/vellumet.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/bench_session.sh
source "$root/bench/bench_session.sh"
runs=5
seconds=360
exe="${VL_VELLUMET:-$root/build/src/vellumet}"
while getopts "n:s:e:" option; do
    case "$option" in
    n) runs="$OPTARG" ;;
    s) seconds="$OPTARG" ;;
    e) exe="$OPTARG" ;;
    *) exit 2 ;;
    esac
done
exe="$(realpath "$exe")"
[[ -x "$exe" ]] || { echo "no executable at $exe (build the vellumet target)" >&2; exit 2; }
[[ -n "${DISPLAY:-}" ]] || { echo "no DISPLAY (run under xvfb-run -n NUMBER)" >&2; exit 2; }

open_workspace

openbox >/dev/null 2>&1 &
started_pids+=($!)
start_session_bus "$work"
unset WAYLAND_DISPLAY XDG_SESSION_TYPE QT_QPA_PLATFORM VL_CONFIG_HOME

now() { date +%s%N; }

# The take's movie, made once and copied into each run's home.
ffmpeg -v error -y -f lavfi -i "color=size=16x16:rate=1:duration=$seconds" \
    -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=$seconds" \
    -f lavfi -i "sine=frequency=660:sample_rate=8000:duration=$seconds" \
    -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a pcm_s16le "$work/video-1.mov"

version="$(sed -n 's/.*"CFBundleShortVersionString": *"\([^"]*\)".*/\1/p' "$(dirname "$exe")/share/vellumet/Info.json")"
prepare_home() {
    local home="$1" take
    rm -rf "$home"
    mkdir -p "$home/config/Vellumet" "$home/data" "$home/cache" "$home/run"
    chmod 700 "$home/run"
    cat >"$home/config/Vellumet/app.vellumet.json" <<EOF
{"version":1,"values":{
 "didCompleteOnboarding":{"type":"boolean","value":true},
 "lastLaunchedVersion":{"type":"string","value":"$version"},
 "knownCapabilities":{"type":"array","value":[{"type":"string","value":"screenshotTools"}]},
 "enabledCapabilities":{"type":"array","value":[{"type":"string","value":"screenshotTools"}]}}}
EOF
    take="$home/data/Vellumet/screengrabs/recordings/1741000000"
    mkdir -p "$take"
    cp "$work/video-1.mov" "$take/"
    cat >"$take/meta.json" <<EOF
{"version": 1, "startedAt": "2025-03-03T11:06:40Z", "target": "display", "duration": $seconds,
 "displayCount": 1, "interrupted": true, "videos": [{"file": "video-1.mov", "width": 16, "height": 16,
 "tracks": ["video", "microphone", "systemAudio"], "duration": $seconds}]}
EOF
    echo "$take"
}

times=()
for run in $(seq "$runs"); do
    home="$work/home"
    take="$(prepare_home "$home")"
    env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
        XDG_RUNTIME_DIR="$home/run" "$exe" >/dev/null 2>"$work/log" &
    pid=$!
    for _ in $(seq 3000); do
        [[ -e "$take/.video-1-mixdown.mp4.partial" ]] && break
        sleep 0.02
    done
    [[ -e "$take/.video-1-mixdown.mp4.partial" ]] || { echo "run $run: no mixdown started" >&2; kill "$pid"; wait "$pid" || true; exit 1; }
    start=$(now)
    kill -TERM "$pid"
    wait "$pid" || true
    ms=$((($(now) - start) / 1000000))
    times+=("$ms")
    deadline=no
    grep -q "quit deadline passed" "$work/log" && deadline=yes
    left=no
    [[ -e "$take/.video-1-mixdown.mp4.partial" ]] && left=yes
    echo "run $run: quit ${ms} ms  deadline passed: $deadline  partial mixdown left: $left"
done
printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "median quit %d ms over %d runs\n", v[int((NR + 1) / 2)], NR }'
