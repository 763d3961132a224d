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
# Hostile copies: with -s large, -s trickle or -s history it measures how long the main thread is
# held while the program takes in a 200 MB text copied with xclip (large), or a copy whose owner
# answers one byte every 0.9 s (trickle, played by the X11 test program's owner helper, see -t),
# by starting the program a second time over and over (a second start hands over to the running
# one, whose main thread must answer before it ends) and timing each: the longest is the stall; or (history) it copies a 40 MiB text, prints
# the size of the history file, starts the program again and says whether the history still loads
# and records.
#
# Side by side with CopyQ (-c): CopyQ runs too, on an Xvfb and openbox of its own, in a home of
# its own with its default settings (history on). Copies alternate, one to Vellumet's display,
# then one to CopyQ's, each timed the same way: from before xclip starts until the history holds
# the text; for CopyQ that is when its first item is the text, as a `copyq eval` client that
# reads the first item about every 1.5 ms sees it (CopyQ keeps its history in memory and writes
# it to disk later). With -i both are left alone over the same window and the context switches
# of each program's processes (CopyQ's server and its clipboard monitor) are counted.
#
#   bench/copy_latency.sh [-c] [-n COPIES] [-e PATH_TO_VELLUMET]
#   bench/copy_latency.sh [-c] -i 60 [-e PATH_TO_VELLUMET]
#   bench/copy_latency.sh -s large|trickle|history [-e PATH_TO_VELLUMET] [-t PATH_TO_vl_platform_linux_tests]
#
# Runs on a private Xvfb with openbox, in a home of its own made for this call.
# Needs: Xvfb (xvfb), openbox, xclip, python3; copyq for -c; strace optional. Default executable: build/src/vellumet.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
copies=40
idle=0
stress=""
copyq=0
helper="$root/build/tests/vl_platform_linux_tests"
exe="${VL_VELLUMET:-$root/build/src/vellumet}"
while getopts "cn:e:i:s:t:" option; do
    case "$option" in
    c) copyq=1 ;;
    n) copies="$OPTARG" ;;
    e) exe="$OPTARG" ;;
    i) idle="$OPTARG" ;;
    s) stress="$OPTARG" ;;
    t) helper="$OPTARG" ;;
    *) exit 2 ;;
    esac
done
exe="$(realpath "$exe")"
[[ -x "$exe" ]] || { echo "no executable at $exe (build the vellumet target)" >&2; exit 2; }
tools=(Xvfb openbox xclip python3)
[[ $copyq == 1 ]] && tools+=(copyq)
for tool in "${tools[@]}"; do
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

# A private X display with openbox on it; sets `display`.
start_display() {
    display=":$((RANDOM % 400 + 500))"
    while [[ -e "/tmp/.X11-unix/X${display#:}" || -e "/tmp/.X${display#:}-lock" ]]; do
        display=":$((RANDOM % 400 + 500))"
    done
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break || sleep 0.05; done 2>/dev/null || sleep 1
    DISPLAY="$display" openbox >/dev/null 2>&1 &
    pids+=($!)
    sleep 0.5
}
start_display
export DISPLAY="$display"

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

start_app() {
    exec 3< <(exec "$exe" 2>>"$work/errors")
    app=$!
    pids+=($app)
    while IFS= read -r line <&3; do
        [[ "$line" == "vellumet: ready" ]] && break
    done
    sleep 2
}
start_app

# CopyQ on its own display and in its own home, started as a user would (`copyq`, the server).
copyq_pid=0
copyq_env=""
if [[ $copyq == 1 ]]; then
    start_display
    cq="$work/copyq"
    mkdir -p "$cq/config" "$cq/data" "$cq/cache" "$cq/run"
    chmod 700 "$cq/run"
    copyq_env="DISPLAY=$display HOME=$cq XDG_CONFIG_HOME=$cq/config XDG_DATA_HOME=$cq/data XDG_CACHE_HOME=$cq/cache XDG_RUNTIME_DIR=$cq/run"
    env $copyq_env copyq >/dev/null 2>>"$work/copyq-errors" &
    copyq_pid=$!
    pids+=($copyq_pid)
    for _ in $(seq 100); do
        env $copyq_env copyq eval 1 >/dev/null 2>&1 && break
        sleep 0.1
    done
    sleep 2
fi

history="$home/data/Vellumet/clipboard_history/clipboard-history.json"
if [[ "$stress" == "history" ]]; then
    python3 -c 'import sys; sys.stdout.write("forty mebibytes " * (40 * 1048576 // 16))' >"$work/large.txt"
    xclip -selection clipboard -i "$work/large.txt"
    sleep 15
    echo "history file after a 40 MiB copy: $(stat -c %s "$history" 2>/dev/null || echo 0) bytes"
    "$exe" --quit >/dev/null 2>&1 || true
if [[ $copyq == 1 ]]; then env $copyq_env copyq exit >/dev/null 2>&1 || true; fi
    wait "$app" 2>/dev/null || true
    start_app
    printf 'after the restart' | xclip -selection clipboard -i
    sleep 3
    if grep -q "after the restart" "$history" 2>/dev/null; then
        echo "after a restart the history loads and records"
    else
        echo "after a restart the history records nothing (errors: $(grep -c . "$work/errors") lines)"
        grep -i "clipboard\|json" "$work/errors" | tail -3
    fi
    exit 0
fi
if [[ -n "$stress" ]]; then
    VL_BENCH_EXE="$exe" python3 -u - "$stress" "$app" "$work" "$helper" <<'PY'
import os, subprocess, sys, time

mode, pid, work, helper = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]

exe = os.environ["VL_BENCH_EXE"]

def probe(limit=180):
    """A second start of the program: it hands over to the running one, whose main thread must
    answer before the second start ends. The time it takes, in ms; none past the limit."""
    start = time.monotonic()
    try:
        subprocess.run([exe], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=limit)
    except subprocess.TimeoutExpired:
        return None
    return (time.monotonic() - start) * 1000

quiet = [probe(20) for _ in range(5)]
if None in quiet:
    sys.exit("the running program does not answer a second start")
print(f"a second start is answered in {max(quiet):.0f} ms at most while nothing is copied", flush=True)
owner = None
if mode == "large":
    with open(f"{work}/large.txt", "w") as f:
        line = "two hundred megabytes of text " * 3 + "\n"
        f.write(line * (200_000_000 // len(line)))
    start = time.monotonic()
    subprocess.run(["xclip", "-selection", "clipboard", "-i", f"{work}/large.txt"], check=True)
    print(f"xclip took the selection after {(time.monotonic() - start) * 1000:.0f} ms")
else:
    env = dict(os.environ, VL_CLIPBOARD_OWNER_MODE="trickle")
    owner = subprocess.Popen([helper, "--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_ClipboardOwner.Own"],
                             env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    while True:
        line = owner.stdout.readline()
        if not line:
            sys.exit(f"the trickling owner ({helper}) did not start")
        if "owned" in line:
            break
    print("the trickling owner holds the clipboard", flush=True)
times = []
end = time.monotonic() + 15
while time.monotonic() < end:
    took = probe()
    if took is None:
        print("a second start was not answered within 180 s")
        break
    times.append(took)
print(f"during the copy: {len(times)} second starts answered in 15 s, longest wait {max(times):.0f} ms "
      f"(the main thread's stall), first {times[0]:.0f} ms")
if owner:
    owner.stdin.write("quit\n")
    owner.stdin.flush()
    owner.wait(timeout=10)
PY
    exit 0
fi
python3 - "$copies" "$idle" "$app" "$history" "$DISPLAY" "$copyq_pid" "$copyq_env" <<'PY'
import os, random, shutil, statistics, subprocess, sys, time

copies, idle, pid, history, display = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
copyq_pid = int(sys.argv[6])
copyq_env = dict(os.environ, **dict(pair.split("=", 1) for pair in sys.argv[7].split())) if copyq_pid else None

def tree(root):
    """The process and its descendants (CopyQ reads the clipboard in a child process)."""
    found, pending = [], [root]
    while pending:
        current = pending.pop()
        found.append(current)
        for task in os.listdir(f"/proc/{current}/task"):
            try:
                with open(f"/proc/{current}/task/{task}/children") as children:
                    pending.extend(int(child) for child in children.read().split())
            except OSError:
                pass
    return found

def switches(root):
    """Context switches so far of each thread of the process tree, by thread id."""
    counts = {}
    for process in tree(root):
        for task in os.listdir(f"/proc/{process}/task"):
            try:
                with open(f"/proc/{process}/task/{task}/status") as status:
                    counts[task] = sum(int(line.split()[1]) for line in status
                                       if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))
            except OSError:
                pass
    return counts

programs = [("vellumet", pid)] + ([("copyq", copyq_pid)] if copyq_pid else [])

if idle > 0:
    # Threads come and go (a pool thread ends after 30 s idle, taking its count along): every
    # thread's count is followed each second, one that appears counts from zero, and one that
    # ends keeps its last reading.
    first = {name: switches(p) for name, p in programs}
    last = {name: dict(first[name]) for name, _ in programs}
    seen = {name: set(first[name]) for name, _ in programs}
    end = time.monotonic() + idle
    while time.monotonic() < end:
        time.sleep(min(1.0, max(0.0, end - time.monotonic())))
        for name, p in programs:
            for task, count in switches(p).items():
                last[name][task] = count
                seen[name].add(task)
    for name, p in programs:
        count = sum(last[name][task] - first[name].get(task, 0) for task in seen[name])
        ended = len(seen[name] - set(switches(p)))
        print(f"{name}: idle {idle} s: {count} context switches, {count / idle:.2f} per second "
              f"({len(tree(p))} processes, {len(seen[name])} threads seen, {ended} ended)")
    # Then as long again under strace (which adds switches of its own, so not during the count).
    if shutil.which("strace"):
        for name, p in programs:
            command = ["strace", "-f", "-c", "-o", "/dev/stderr"]
            for process in tree(p):
                command += ["-p", str(process)]
            strace = subprocess.Popen(command, stderr=subprocess.PIPE, text=True)
            time.sleep(idle)
            strace.send_signal(2)
            _, report = strace.communicate()
            totals = [l.split() for l in report.splitlines() if l.strip().endswith("total")]
            print(f"{name}: system calls in {idle} s:", totals[0][3] if totals else "0", "(strace -c -f)")
    sys.exit(0)

def holds(text):
    try:
        with open(history, "rb") as f:
            return text.encode() in f.read()
    except OSError:
        return False

# CopyQ's history is in its memory: a client script prints its first item whenever it changes.
watcher = None
if copyq_pid:
    watcher = subprocess.Popen(
        ["copyq", "eval", "var last = str(read(0)); while (true) { var t = str(read(0)); "
         "if (t != last) { print(t + String.fromCharCode(10)); last = t; } sleep(1); }"],
        env=copyq_env, stdout=subprocess.PIPE, text=True, bufsize=1)
    time.sleep(0.5)

def copy_to(name, text):
    env = copyq_env if name == "copyq" else dict(os.environ, DISPLAY=display)
    start = time.monotonic()
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode(), env=env, check=True)
    if name == "copyq":
        while True:
            line = watcher.stdout.readline()
            if not line:
                sys.exit("the CopyQ watcher ended")
            if line.rstrip("\n") == text:
                break
    else:
        while not holds(text):
            if time.monotonic() - start > 5:
                print(f"copy to {name} never reached the history", file=sys.stderr)
                sys.exit(1)
            time.sleep(0.001)
    return (time.monotonic() - start) * 1000

latencies = {name: [] for name, _ in programs}
for i in range(copies + 1):
    for name, _ in programs:
        took = copy_to(name, f"copy latency {i} {random.random()}")
        if i > 0:  # the first copy warms the program up
            latencies[name].append(took)
        time.sleep(random.uniform(0.3, 0.6))
if watcher:
    watcher.kill()

def p90(values):
    return values[max(0, int(round(0.9 * len(values))) - 1)]

for name, _ in programs:
    values = sorted(latencies[name])
    print(f"{name} latencies ms:", " ".join(f"{x:.0f}" for x in values))
    print(f"{name}: copies {len(values)}: median {statistics.median(values):.1f} ms, p90 {p90(values):.1f} ms, "
          f"min {values[0]:.1f} ms, max {values[-1]:.1f} ms")
if copyq_pid:
    v, c = statistics.median(latencies["vellumet"]), statistics.median(latencies["copyq"])
    print(f"median vellumet/copyq: {v / c:.2f}; p90 vellumet/copyq: {p90(sorted(latencies['vellumet'])) / p90(sorted(latencies['copyq'])):.2f}")
PY
"$exe" --quit >/dev/null 2>&1 || true
if [[ $copyq == 1 ]]; then env $copyq_env copyq exit >/dev/null 2>&1 || true; fi
