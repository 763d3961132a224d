#!/usr/bin/env bash
# Start time of the whole process, side by side with CopyQ (Debian's `copyq`) as a yardstick, for a
# returning user (onboarding done, this version launched before) with every capability on and with
# Quick Search alone:
#   ready:  vellumet: exec -> "vellumet: ready" on its output; copyq: `copyq --start-server` -> its
#           server answers a first request (less the cost of a request to a running server)
#   cycle:  the same, then `vellumet --quit` / `copyq exit`, until the process has ended
#   quit:   `vellumet --quit` started -> the running instance has ended (and the hand-over alone:
#           `vellumet --quit` started -> it returned)
# and, once per profile after the timed runs: the shared libraries the running instance has mapped
# at "ready" (/proc/PID/maps), its resident memory after 5 s idle and its wake-ups (context
# switches of all its threads) over the next 10 s, with CopyQ's beside them.
# Both run on one X server with openbox and one session bus (private ones unless DISPLAY is given),
# each with its own home, configuration, data, cache and runtime folders, alternating A B A B so that
# drift of the machine's speed hits both alike; each ratio is Vellumet's median over CopyQ's median
# of the same run, with the median of the per-pair ratios beside it. CopyQ's slow exit flatters the
# cycle ratio: read the ready ratio first.
#
#   bench/start_time.sh [-n RUNS] [-e PATH_TO_VELLUMET] [-p all|quicksearch|both] [-c OTHER_VELLUMET] [-b]
#
# With -c, each profile also alternates the executable with another build of Vellumet (say, the same
# command of an earlier tree built beside this one), start -> ready, and gives their ratio: two builds
# measured in one session, run for run, without CopyQ's runs between them.
#
# With -b, after the profiles, a bare Qt Widgets program (bench/bare_qt_start.cpp, compiled into the
# work folder: the application object, a tray icon with a menu, ready on the event loop's first
# turn) alternates with CopyQ, start -> ready: what any Qt program pays here before it does
# anything of its own, as a ratio to CopyQ's.
#
# Needs: Xvfb (xvfb), openbox, dbus-daemon, copyq. Default executable: build/src/vellumet, the command
# (the front that hands `--quit` over by itself and execs the program beside it for a start: the
# process id stays, so the libraries, memory and wake-ups are the program's).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/bench_session.sh
source "$root/bench/bench_session.sh"
runs=15
exe="${VL_VELLUMET:-$root/build/src/vellumet}"
profiles="both"
other=""
bare=""

while getopts "n:e:p:c:b" option; do
    case "$option" in
    n) runs="$OPTARG" ;;
    e) exe="$OPTARG" ;;
    p) profiles="$OPTARG" ;;
    c) other="$OPTARG" ;;
    b) bare=yes ;;
    *) exit 2 ;;
    esac
done
[[ "$profiles" == both ]] && profiles="all quicksearch"
exe="$(realpath "$exe")"
[[ -x "$exe" ]] || { echo "no executable at $exe (build the vellumet target)" >&2; exit 2; }
if [[ -n "$other" ]]; then
    other="$(realpath "$other")"
    [[ -x "$other" ]] || { echo "no executable at $other" >&2; exit 2; }
fi
command -v copyq >/dev/null || { echo "copyq is not installed (apt-get install copyq)" >&2; exit 2; }

open_workspace

if [[ -z "${DISPLAY:-}" ]]; then
    for number in $(seq 240 299); do
        [[ -e "/tmp/.X11-unix/X$number" || -e "/tmp/.X$number-lock" ]] || break
    done
    Xvfb ":$number" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    started_pids+=($!)
    for _ in $(seq 200); do
        [[ -e "/tmp/.X11-unix/X$number" ]] && break
        sleep 0.05
    done
    export DISPLAY=":$number"
    openbox >/dev/null 2>&1 &
    started_pids+=($!)
fi
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then
    start_session_bus "$work"
fi
unset WAYLAND_DISPLAY XDG_SESSION_TYPE QT_QPA_PLATFORM VL_CONFIG_HOME

now() { date +%s%N; }

# Fresh folders for one program.
prepare_home() {
    local home="$1"
    rm -rf "$home"
    mkdir -p "$home/config" "$home/data" "$home/cache" "$home/run"
    chmod 700 "$home/run"
}

# Vellumet's settings for a returning user with the profile's capabilities. The user has met every
# capability (the known list): a start takes a capability missing from that list for a new one and
# turns it on, so without it "Quick Search alone" would run with ScreenGrabs, Snippets and Timer on
# from the warm-up on. The version is the one of the program (default: the executable) beside its files.
write_settings() {
    local home="$1" profile="$2" program="${3:-$exe}" version name capabilities known=""
    version="$(sed -n 's/.*"CFBundleShortVersionString": *"\([^"]*\)".*/\1/p' "$(dirname "$program")/share/vellumet/Info.json")"
    for name in quickSearch clipboardHistory dictation windowManagement keyboardShortcutter screenshotTools \
        snippets timer emojiPicker translation keystrokes; do
        known+="${known:+,}{\"type\":\"string\",\"value\":\"$name\"}"
    done
    if [[ "$profile" == quicksearch ]]; then
        capabilities='{"type":"string","value":"quickSearch"}'
    else
        capabilities="$known"
    fi
    mkdir -p "$home/config/Vellumet"
    cat >"$home/config/Vellumet/app.vellumet.json" <<EOF
{"version":1,"values":{
 "didCompleteOnboarding":{"type":"boolean","value":true},
 "lastLaunchedVersion":{"type":"string","value":"$version"},
 "knownCapabilities":{"type":"array","value":[$known]},
 "enabledCapabilities":{"type":"array","value":[$capabilities]}}}
EOF
}

with_home() {
    local home="$1"
    shift
    HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
        XDG_RUNTIME_DIR="$home/run" "$@"
}

# The process ids of this call's CopyQ servers (their runtime folder is the argument).
copyq_pids() {
    local environ
    for environ in /proc/[0-9]*/environ; do
        [[ "$(cat "${environ%environ}comm" 2>/dev/null)" == copyq ]] || continue
        tr '\0' '\n' 2>/dev/null <"$environ" | grep -qxF "XDG_RUNTIME_DIR=$1/run" && echo "${environ#/proc/}" | cut -d/ -f1
    done
    return 0
}
# Waits until the process has ended (not a child of ours: polls /proc).
wait_gone() {
    for _ in $(seq 2000); do
        [[ -d "/proc/$1" && "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" != Z ]] || return 0
        sleep 0.002
    done
}

libraries_of() { grep -o '/[^ ]*\.so[^ /]*$' "/proc/$1/maps" | sort -u | wc -l; }
rss_of() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status"; }
switches_of() {
    local total=0 task value
    for task in /proc/"$1"/task/*; do
        value="$(awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { s += $2 } END { print s + 0 }' "$task/status" 2>/dev/null || echo 0)"
        total=$((total + value))
    done
    echo "$total"
}
# After ready: libraries now, memory after 5 s idle, wake-ups over the next 10 s.
idle_figures() {
    local pid="$1" libraries rss before after
    libraries="$(libraries_of "$pid")"
    sleep 5
    rss="$(rss_of "$pid")"
    before="$(switches_of "$pid")"
    sleep 10
    after="$(switches_of "$pid")"
    awk -v l="$libraries" -v r="$rss" -v w="$((after - before))" \
        'BEGIN { printf "libraries %d  rss %.1f MiB  wake-ups %.2f/s", l, r / 1024, w / 10 }'
}

# Starts the program with the home's folders, its output on descriptor 3, and reads that output up
# to "vellumet: ready"; the process id is left in `started`.
start_to_ready() {
    local home="$1" program="$2" line
    exec 3< <(exec env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
        XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" "$program" 2>/dev/null)
    started=$!
    while IFS= read -r line <&3; do
        [[ "$line" == "vellumet: ready" ]] && break
    done
}

# One timed run of Vellumet (or of the build named third): prints "ready_ns cycle_ns handover_ns
# gone_ns" (from its own exec). With "figures" second it measures the idle figures between ready
# and quit and prints them instead.
vellumet_run() {
    local home="$1" what="${2:-}" program="${3:-$exe}" start ready quit_start handed gone pid
    start=$(now)
    start_to_ready "$home" "$program"
    pid=$started
    ready=$(now)
    [[ "$what" == figures ]] && idle_figures "$pid"
    quit_start=$(now)
    with_home "$home" "$program" --quit >/dev/null 2>&1
    handed=$(now)
    wait_gone "$pid"
    gone=$(now)
    cat <&3 >/dev/null
    exec 3<&-
    [[ "$what" == figures ]] && return 0
    echo "$((ready - start)) $((gone - start)) $((handed - quit_start)) $((gone - quit_start))"
}

# One timed run of the bare Qt program: prints "ready_ns"; a signal ends it.
bare_run() {
    local home="$1" start ready
    start=$(now)
    start_to_ready "$home" "$bare"
    ready=$(now)
    kill "$started" 2>/dev/null || true
    wait_gone "$started"
    cat <&3 >/dev/null
    exec 3<&-
    echo "$((ready - start))"
}

# One timed run of CopyQ: prints "ready_ns cycle_ns". `copyq --start-server` returns as soon as it
# has forked the server, long before the server answers; CopyQ is ready when its first client
# request is answered, less what a request costs a running server (the next request, timed).
copyq_run() {
    local home="$1" what="${2:-}" start answered asked client ready pid
    start=$(now)
    with_home "$home" copyq --start-server >/dev/null 2>&1
    # A request the server cannot take yet fails at once: asked again until it is answered.
    until with_home "$home" copyq size >/dev/null 2>&1; do :; done
    answered=$(now)
    asked=$(now)
    with_home "$home" copyq size >/dev/null 2>&1
    client=$(($(now) - asked))
    ready=$((answered - client))
    # The server and its clipboard monitor: the server is the one that started first.
    local pids
    pids="$(copyq_pids "$home" | sort -n)"
    pid="$(head -n1 <<<"$pids")"
    [[ "$what" == figures && -n "$pid" ]] && idle_figures "$pid"
    with_home "$home" copyq exit >/dev/null 2>&1
    for pid in $pids; do wait_gone "$pid"; done
    [[ "$what" == figures ]] && return 0
    echo "$((ready - start)) $(($(now) - start))"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ms() { awk -v v="$1" 'BEGIN { printf "%.0f ms", v / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

for profile in $profiles; do
    v_home="$work/vellumet-$profile"
    c_home="$work/copyq-$profile"
    prepare_home "$v_home"
    write_settings "$v_home" "$profile"
    prepare_home "$c_home"
    # One warm-up each: caches filled, first-launch work (the profile's files) done.
    vellumet_run "$v_home" >/dev/null
    copyq_run "$c_home" >/dev/null
    v_ready=() v_cycle=() v_handed=() v_gone=() c_ready=() c_cycle=() pair_ready=() pair_cycle=()
    for ((i = 0; i < runs; i++)); do
        read -r a b c d < <(vellumet_run "$v_home")
        v_ready+=("$a") v_cycle+=("$b") v_handed+=("$c") v_gone+=("$d")
        read -r e f < <(copyq_run "$c_home")
        c_ready+=("$e") c_cycle+=("$f")
        pair_ready+=("$(ratio "$a" "$e")") pair_cycle+=("$(ratio "$b" "$f")")
    done
    vr="$(printf '%s\n' "${v_ready[@]}" | median)" cr="$(printf '%s\n' "${c_ready[@]}" | median)"
    vc="$(printf '%s\n' "${v_cycle[@]}" | median)" cc="$(printf '%s\n' "${c_cycle[@]}" | median)"
    echo "== profile $profile ($runs pairs)"
    printf 'start -> ready          vellumet %s  copyq %s  ratio %s (median of pairs %s)\n' "$(ms "$vr")" "$(ms "$cr")" \
        "$(ratio "$vr" "$cr")" "$(printf '%s\n' "${pair_ready[@]}" | median)"
    printf 'start -> ready -> quit  vellumet %s  copyq %s  ratio %s (median of pairs %s)\n' "$(ms "$vc")" "$(ms "$cc")" \
        "$(ratio "$vc" "$cc")" "$(printf '%s\n' "${pair_cycle[@]}" | median)"
    printf 'vellumet --quit: hand-over returned %s, old process gone %s\n' \
        "$(ms "$(printf '%s\n' "${v_handed[@]}" | median)")" "$(ms "$(printf '%s\n' "${v_gone[@]}" | median)")"
    printf 'at ready, idle: vellumet %s\n' "$(vellumet_run "$v_home" figures)"
    printf '                copyq    %s\n' "$(copyq_run "$c_home" figures)"
    if [[ -n "$other" ]]; then
        o_home="$work/other-$profile"
        prepare_home "$o_home"
        write_settings "$o_home" "$profile" "$other"
        vellumet_run "$o_home" "" "$other" >/dev/null
        mine=() theirs=() pairs=()
        for ((i = 0; i < runs; i++)); do
            read -r a _ < <(vellumet_run "$v_home")
            read -r e _ < <(vellumet_run "$o_home" "" "$other")
            mine+=("$a") theirs+=("$e") pairs+=("$(ratio "$a" "$e")")
        done
        vr="$(printf '%s\n' "${mine[@]}" | median)" or="$(printf '%s\n' "${theirs[@]}" | median)"
        printf 'against %s: start -> ready %s vs %s  ratio %s (median of pairs %s)\n' "$other" "$(ms "$vr")" \
            "$(ms "$or")" "$(ratio "$vr" "$or")" "$(printf '%s\n' "${pairs[@]}" | median)"
    fi
done

if [[ -n "$bare" ]]; then
    bare="$work/bare-qt-start"
    # shellcheck disable=SC2046 # pkg-config's flags are words
    c++ -O2 -fPIC -std=c++17 "$root/bench/bare_qt_start.cpp" -o "$bare" $(pkg-config --cflags --libs Qt6Widgets)
    b_home="$work/bare" c_home="$work/copyq-bare"
    prepare_home "$b_home"
    prepare_home "$c_home"
    bare_run "$b_home" >/dev/null
    copyq_run "$c_home" >/dev/null
    b_ready=() c_ready=() pairs=()
    for ((i = 0; i < runs; i++)); do
        read -r a < <(bare_run "$b_home")
        read -r e _ < <(copyq_run "$c_home")
        b_ready+=("$a") c_ready+=("$e") pairs+=("$(ratio "$a" "$e")")
    done
    br="$(printf '%s\n' "${b_ready[@]}" | median)" cr="$(printf '%s\n' "${c_ready[@]}" | median)"
    echo "== a bare Qt program with a tray icon ($runs pairs)"
    printf 'start -> ready          bare %s  copyq %s  ratio %s (median of pairs %s)\n' "$(ms "$br")" "$(ms "$cr")" \
        "$(ratio "$br" "$cr")" "$(printf '%s\n' "${pairs[@]}" | median)"
fi
