#!/usr/bin/env bash
# Start time of the whole process, side by side with CopyQ (Debian's `copyq`) as a yardstick:
#   vellumet: exec -> "vellumet: ready" on its output -> `vellumet --quit` -> the process has exited
#   copyq:    `copyq --start-server` (returns once the server runs) -> `copyq exit`
# Both run on one X server (a private Xvfb unless DISPLAY is given), each with its own home,
# configuration, data, cache and runtime folders made for this call (the untimed warm-up run fills
# them, as a first launch would), alternating A B A B so that drift of the machine's speed hits
# both alike. Prints the median, minimum and maximum wall
# time of each and the median of the per-pair ratios; with hyperfine on the PATH it also gives
# hyperfine's own report (user and system time included).
#
#   bench/start_time.sh [-n RUNS] [-e PATH_TO_VELLUMET]
#   bench/start_time.sh --cycle vellumet|copyq       # one cycle (what each timed run does)
#   bench/start_time.sh --settle WORK_FOLDER         # waits until that call's CopyQ has ended
#
# Needs: Xvfb (xvfb), copyq; hyperfine optional. Default executable: build/src/vellumet.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs=20
exe="${VL_VELLUMET:-$root/build/src/vellumet}"

cycle() {
    case "$1" in
    vellumet)
        local line
        exec 3< <(exec "$exe" 2>/dev/null)
        local pid=$!
        while IFS= read -r line <&3; do
            [[ "$line" == "vellumet: ready" ]] && break
        done
        "$exe" --quit >/dev/null 2>&1
        cat <&3 >/dev/null # until the first instance closes its output: it has ended
        exec 3<&-
        wait "$pid"
        ;;
    copyq)
        copyq --start-server >/dev/null 2>&1
        copyq exit >/dev/null 2>&1
        ;;
    *)
        echo "unknown program: $1" >&2
        return 2
        ;;
    esac
}

# Fresh folders for one program so that both start as on a first launch in a known profile.
prepare_home() {
    local home="$1"
    rm -rf "$home"
    mkdir -p "$home/config" "$home/data" "$home/cache" "$home/run"
    chmod 700 "$home/run"
}

with_home() {
    local home="$1"
    shift
    HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
        XDG_RUNTIME_DIR="$home/run" "$@"
}

# CopyQ's server ends a moment after `copyq exit` returns: let it go before the next run starts.
# Only this call's CopyQ counts (its work folder is the argument) (other people's run on the same machine): a copyq process whose
# environment holds this call's runtime folder.
ours_running() {
    local environ
    for environ in /proc/[0-9]*/environ; do
        [[ "$(cat "${environ%environ}comm" 2>/dev/null)" == copyq ]] || continue
        tr '\0' '\n' 2>/dev/null <"$environ" | grep -qxF "XDG_RUNTIME_DIR=$1/copyq/run" && return 0
    done
    return 1
}
settle() {
    for _ in $(seq 40); do
        ours_running "$1" || return 0
        sleep 0.05
    done
}

if [[ "${1:-}" == "--settle" ]]; then
    settle "$2"
    exit
fi
if [[ "${1:-}" == "--cycle" ]]; then
    cycle "$2"
    exit
fi

while getopts "n:e:" option; do
    case "$option" in
    n) runs="$OPTARG" ;;
    e) exe="$OPTARG" ;;
    *) exit 2 ;;
    esac
done
exe="$(realpath "$exe")"
[[ -x "$exe" ]] || { echo "no executable at $exe (build the vellumet target)" >&2; exit 2; }
command -v copyq >/dev/null || { echo "copyq is not installed (apt-get install copyq)" >&2; exit 2; }

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

if [[ -z "${DISPLAY:-}" ]]; then
    for number in $(seq 90 140); do
        [[ -e "/tmp/.X11-unix/X$number" || -e "/tmp/.X$number-lock" ]] || break
    done
    Xvfb ":$number" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [[ -e "/tmp/.X11-unix/X$number" ]] && break
        sleep 0.05
    done
    export DISPLAY=":$number"
fi
unset WAYLAND_DISPLAY XDG_SESSION_TYPE QT_QPA_PLATFORM VL_CONFIG_HOME
export VL_VELLUMET="$exe"

# One warm-up each: caches filled, first-launch work (the profile's files) done.
for program in vellumet copyq; do
    prepare_home "$work/$program"
    with_home "$work/$program" "$0" --cycle "$program"
    settle "$work"
done

now() { date +%s%N; }
declare -a vellumet_ns copyq_ns ratios
for ((i = 0; i < runs; i++)); do
    for program in vellumet copyq; do
        start=$(now)
        with_home "$work/$program" "$0" --cycle "$program"
        elapsed=$(($(now) - start))
        if [[ "$program" == vellumet ]]; then vellumet_ns+=("$elapsed"); else copyq_ns+=("$elapsed"); fi
        settle "$work"
    done
    ratios+=("$(awk -v a="${vellumet_ns[i]}" -v b="${copyq_ns[i]}" 'BEGIN { printf "%.3f", a / b }')")
done

summary() {
    printf '%s\n' "${@:2}" | sort -n | awk -v name="$1" '
        { v[NR] = $1 }
        END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "%-9s wall median %.3f s  min %.3f s  max %.3f s  (%d runs)\n", name, m / 1e9, v[1] / 1e9, v[NR] / 1e9, NR }'
}
summary vellumet "${vellumet_ns[@]}"
summary copyq "${copyq_ns[@]}"
printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "ratio vellumet/copyq median %.2f  min %.2f  max %.2f\n", m, v[1], v[NR] }'

if command -v hyperfine >/dev/null; then
    hyperfine --warmup 1 --runs "$runs" -N --prepare "$0 --settle $work" \
        "env HOME=$work/vellumet XDG_CONFIG_HOME=$work/vellumet/config XDG_DATA_HOME=$work/vellumet/data XDG_CACHE_HOME=$work/vellumet/cache XDG_RUNTIME_DIR=$work/vellumet/run $0 --cycle vellumet" \
        "env HOME=$work/copyq XDG_CONFIG_HOME=$work/copyq/config XDG_DATA_HOME=$work/copyq/data XDG_CACHE_HOME=$work/copyq/cache XDG_RUNTIME_DIR=$work/copyq/run $0 --cycle copyq"
fi
