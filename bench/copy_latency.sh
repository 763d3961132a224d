#!/usr/bin/env bash
# Copy to history: how long after another program copies a text the clipboard history file holds it.
# Each copy is made by xclip (`xclip -selection clipboard -i`, a new process each time, as a user's
# script or terminal would); the clock starts before xclip does and stops when the history file,
# read every millisecond, holds the copied text. Copies are spaced by a random 0.3 to 0.6 s so that
# they fall anywhere against any timer the program may keep. Prints every latency in ms and the
# median, 90th percentile, minimum and maximum.
#
# Idle cost: with -i SECONDS it instead leaves the program alone for that long, with clipboard
# history, keyword expansion and the window manager on, and prints its context switches (all
# threads, from /proc/<pid>/task/*/status) and then, when strace is installed, its system calls over
# as long again.
#
#   bench/copy_latency.sh [-n COPIES] [-e PATH_TO_VELLUMET]
#   bench/copy_latency.sh -i 60 [-e PATH_TO_VELLUMET]
#
# Runs on a private Xvfb with openbox, in a home of its own made for this call.
# Needs: Xvfb (xvfb), openbox, xclip, python3; strace optional. Default executable: build/src/vellumet.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
copies=40
idle=0
exe="${VL_VELLUMET:-$root/build/src/vellumet}"
while getopts "n:e:i:" option; do
    case "$option" in
    n) copies="$OPTARG" ;;
    e) exe="$OPTARG" ;;
    i) idle="$OPTARG" ;;
    *) exit 2 ;;
    esac
done
exe="$(realpath "$exe")"
[[ -x "$exe" ]] || { echo "no executable at $exe (build the vellumet target)" >&2; exit 2; }
for tool in Xvfb openbox xclip python3; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/setup --tests)" >&2; exit 2; }
done

work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

display=":$((RANDOM % 400 + 500))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break || sleep 0.05; done 2>/dev/null || sleep 1
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

home="$work/home"
mkdir -p "$home/config/Vellumet" "$home/data" "$home/cache" "$home/run"
chmod 700 "$home/run"
cat >"$home/config/Vellumet/app.vellumet.json" <<'JSON'
{"version":1,"values":{
 "didCompleteOnboarding":{"type":"boolean","value":true},
 "expandsSnippetKeywords":{"type":"boolean","value":true},
 "enabledCapabilities":{"type":"array","value":[
  {"type":"string","value":"quickSearch"},{"type":"string","value":"clipboardHistory"},
  {"type":"string","value":"snippets"},{"type":"string","value":"windowManagement"}]}}}
JSON
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    XDG_RUNTIME_DIR="$home/run"

exec 3< <(exec "$exe" 2>"$work/errors")
app=$!
pids+=($app)
while IFS= read -r line <&3; do
    [[ "$line" == "vellumet: ready" ]] && break
done
sleep 2

history="$home/data/Vellumet/clipboard_history/clipboard-history.json"
python3 - "$copies" "$idle" "$app" "$history" <<'PY'
import json, os, random, shutil, statistics, subprocess, sys, time

copies, idle, pid, history = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]

def switches():
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/status") as status:
            for line in status:
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    total += int(line.split()[1])
    return total

if idle > 0:
    before = switches()
    time.sleep(idle)
    after = switches()
    print(f"idle {idle} s: {after - before} context switches, {(after - before) / idle:.2f} per second")
    # Then as long again under strace (which adds switches of its own, so not during the count).
    if shutil.which("strace"):
        strace = subprocess.Popen(["strace", "-f", "-c", "-p", str(pid), "-o", "/dev/stderr"],
                                  stderr=subprocess.PIPE, text=True)
        time.sleep(idle)
        strace.send_signal(2)
        _, report = strace.communicate()
        totals = [l.split() for l in report.splitlines() if l.strip().endswith("total")]
        print(f"system calls in {idle} s:", totals[0][3] if totals else "0", "(strace -c -f)")
    sys.exit(0)

def holds(text):
    try:
        with open(history, "rb") as f:
            return text.encode() in f.read()
    except OSError:
        return False

latencies = []
for i in range(copies + 1):
    text = f"copy latency {i} {random.random()}"
    start = time.monotonic()
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode(), check=True)
    while not holds(text):
        if time.monotonic() - start > 5:
            print(f"copy {i} never reached the history", file=sys.stderr)
            sys.exit(1)
        time.sleep(0.001)
    took = (time.monotonic() - start) * 1000
    if i > 0:  # the first copy warms the program up
        latencies.append(took)
    time.sleep(random.uniform(0.3, 0.6))
latencies.sort()
print("latencies ms:", " ".join(f"{x:.0f}" for x in latencies))
p90 = latencies[max(0, int(round(0.9 * len(latencies))) - 1)]
print(f"copies {len(latencies)}: median {statistics.median(latencies):.1f} ms, p90 {p90:.1f} ms, "
      f"min {latencies[0]:.1f} ms, max {latencies[-1]:.1f} ms")
PY
"$exe" --quit >/dev/null 2>&1 || true
