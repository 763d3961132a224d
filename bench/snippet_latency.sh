#!/usr/bin/env bash
# Snippet expansion latency: the time from the keyword's last key to the snippet's text in place, in
# another program's text field, through the real program. A user types "a ;ship7 b" (xdotool, one
# key every 120 ms, as the slow typist of a browser's address bar) into a Qt text field (the desktop
# tests' text field window with --times), which notes the monotonic time of each key press it
# receives and of each change of its text. The latency of a round runs from the field's receipt of
# "7" to the first text that holds the snippet; a round is right when the field ends with exactly
# "a Shipped today b" (the keys typed after the keyword came after the snippet, none erased). The
# field's program owns the clipboard (a user's copy), which each expansion keeps and puts back.
# Prints, for the machine idle and then busy (-b: as many busy loops as cores, run
# during the rounds), the median and the worst latency and the rounds that were wrong.
#
#   bench/snippet_latency.sh [-n ROUNDS] [-b] [-k KEY_DELAY_MS] [-d DISPLAY_NUMBER] [-e PATH_TO_VELLUMET]
#                            [-t PATH_TO_vl_text_field_window]
#
# Runs on a private Xvfb with openbox and a session bus of its own (pasting into other programs counts
# as allowed only with the accessibility bus it starts), in a home of its own made for this call.
# Needs: Xvfb (xvfb), openbox, xdotool, dbus-daemon, python3. Default executables: build/src/vellumet
# and build/tests/vl_text_field_window.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds=30
busy=0
delay=120
number=""
exe="${VL_VELLUMET:-$root/build/src/vellumet}"
field="$root/build/tests/vl_text_field_window"
while getopts "n:bk:d:e:t:" option; do
    case "$option" in
    n) rounds="$OPTARG" ;;
    b) busy=1 ;;
    k) delay="$OPTARG" ;;
    d) number="$OPTARG" ;;
    e) exe="$OPTARG" ;;
    t) field="$OPTARG" ;;
    *) exit 2 ;;
    esac
done
exe="$(realpath "$exe")"
[[ -x "$exe" ]] || { echo "no executable at $exe (build the vellumet target)" >&2; exit 2; }
[[ -x "$field" ]] || { echo "no text field window at $field (build vl_text_field_window)" >&2; exit 2; }
for tool in Xvfb openbox xdotool dbus-daemon python3; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/setup --tests)" >&2; exit 2; }
done

work="$(mktemp -d)"
pids=()
bus_pid=""
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [[ -n "$bus_pid" ]] && kill "$bus_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

if [[ -z "$number" ]]; then
    number=$((RANDOM % 400 + 500))
    while [[ -e "/tmp/.X11-unix/X$number" || -e "/tmp/.X$number-lock" ]]; do number=$((RANDOM % 400 + 500)); done
fi
display=":$number"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 200); do xdotool getmouselocation >/dev/null 2>&1 && break || sleep 0.05; done
# Xvfb repeats a key held past 660 ms, which a loaded xdotool press can be.
xset r off 2>/dev/null || true
openbox >/dev/null 2>&1 &
pids+=($!)
bus="$(dbus-daemon --session --fork --print-address=1 --print-pid=1)"
export DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p <<<"$bus")"
bus_pid="$(sed -n 2p <<<"$bus")"

home="$work/home"
mkdir -p "$home/config/Vellumet" "$home/data/Vellumet/snippets" "$home/cache" "$home/run"
chmod 700 "$home/run"
# This version has launched before: What's New, which shows once per version, stays closed.
version="$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["CFBundleShortVersionString"])' \
    "$(dirname "$exe")/share/vellumet/Info.json")"
cat >"$home/config/Vellumet/app.vellumet.json" <<JSON
{"version":1,"values":{
 "didCompleteOnboarding":{"type":"boolean","value":true},
 "lastLaunchedVersion":{"type":"string","value":"$version"},
 "expandsSnippetKeywords":{"type":"boolean","value":true},
 "enabledCapabilities":{"type":"array","value":[
  {"type":"string","value":"quickSearch"},{"type":"string","value":"snippets"}]}}}
JSON
cat >"$home/data/Vellumet/snippets/snippets.json" <<'JSON'
{"contents":[{"createdAt":0,"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","isSensitive":false,
 "keyword":";ship7","name":"Ship","text":"Shipped today","updatedAt":0}],"version":1}
JSON

# The field first, in front; then the program, as a session starts it.
VL_BENCH_FIELD="$field" VL_BENCH_EXE="$exe" VL_BENCH_HOME="$home" python3 -u - "$rounds" "$busy" "$delay" "$work" <<'PY'
import os, queue, statistics, subprocess, sys, threading, time

rounds, busy, delay, work = int(sys.argv[1]), sys.argv[2] == "1", int(sys.argv[3]), sys.argv[4]
home = os.environ["VL_BENCH_HOME"]

lines = queue.Queue()
field = subprocess.Popen([os.environ["VL_BENCH_FIELD"], "Snippet latency field", "--times"],
                         stdout=subprocess.PIPE, text=True, env=dict(os.environ, QT_QPA_PLATFORM="xcb"))
threading.Thread(target=lambda: [lines.put(line.rstrip("\n")) for line in field.stdout], daemon=True).start()

def wait_for(predicate, timeout):
    """Lines until one satisfies the predicate; that line, or None past the timeout."""
    deadline = time.monotonic() + timeout
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            return None
        try:
            line = lines.get(timeout=left)
        except queue.Empty:
            return None
        seen.append(line)
        if predicate(line):
            return line

seen = []
if not wait_for(lambda line: line.startswith("ready "), 30):
    sys.exit("the text field window never showed")
time.sleep(0.5)

env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/config", XDG_DATA_HOME=f"{home}/data",
           XDG_CACHE_HOME=f"{home}/cache", XDG_RUNTIME_DIR=f"{home}/run")
errors = open(f"{work}/errors", "w")
app = subprocess.Popen([os.environ["VL_BENCH_EXE"]], env=env, stderr=subprocess.PIPE, text=True)
listening = threading.Event()
def follow():
    for line in app.stderr:
        errors.write(line)
        if "keyword expansion" in line and "listening=1" in line:
            listening.set()
threading.Thread(target=follow, daemon=True).start()
if not listening.wait(60):
    sys.exit("keyword expansion never started listening (see the program's log)")
subprocess.run(["xdotool", "search", "--name", "^Snippet latency field$", "windowactivate", "--sync"],
               stdout=subprocess.DEVNULL, check=False)
time.sleep(1)

def parse(line):
    # "at <us> key <text>" or "at <us> text: <text>"
    _, stamp, rest = line.split(" ", 2)
    return int(stamp) / 1000.0, rest

def one_round():
    seen.clear()
    subprocess.run(["xdotool", "type", "--delay", str(delay), "a ;ship7 b"], check=True)
    wait_for(lambda line: line.endswith("text: a Shipped today b"), 3)
    # Whatever else arrives late.
    wait_for(lambda line: False, 0.4)
    last_key = None
    placed = None
    final = None
    for line in seen:
        if not line.startswith("at "):
            continue
        at, rest = parse(line)
        if rest == "key 7" and last_key is None:
            last_key = at
        elif rest.startswith("text: "):
            final = rest[len("text: "):]
            if placed is None and last_key is not None and "Shipped today" in final:
                placed = at
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    wait_for(lambda line: line.endswith("text: "), 3)
    time.sleep(0.3)
    latency = placed - last_key if placed is not None and last_key is not None else None
    return latency, final == "a Shipped today b", final

def series(name):
    latencies, wrong = [], []
    for _ in range(rounds):
        latency, right, final = one_round()
        if latency is not None:
            latencies.append(latency)
        if not right:
            wrong.append(final)
    if latencies:
        print(f"{name}: median {statistics.median(latencies):.1f} ms, worst {max(latencies):.1f} ms, "
              f"{len(latencies)} of {rounds} expanded, {len(wrong)} wrong")
    else:
        print(f"{name}: nothing expanded in {rounds} rounds; the program said:")
        errors.flush()
        with open(f"{work}/errors") as said:
            print("".join(said.readlines()[-15:]))
    for final in wrong[:5]:
        print(f"  wrong: {final!r}")

series("idle")
if busy:
    loops = [subprocess.Popen(["python3", "-c", "while True: pass"]) for _ in range(os.cpu_count())]
    try:
        time.sleep(1)
        series(f"busy ({len(loops)} busy loops)")
    finally:
        for loop in loops:
            loop.kill()
            loop.wait()
app.terminate()
try:
    app.wait(10)
except subprocess.TimeoutExpired:
    app.kill()
field.terminate()
PY
