#!/usr/bin/env bash
# Snippet expansion against a typist, through the real program: a hand on the X server's own
# keyboard device (bench/keyboard_hand.py: what a user types, not xdotool's XTest keyboard) types
# "a ;ship7 b and more", one key every KEY_DELAY ms, into another program's text field; ";ship7" is
# a snippet's keyword. A round is right when the field ends with exactly "a Shipped today b and more":
# the keys typed after the keyword land after the snippet, in order, and none is erased. A round that
# ends with exactly what was typed did not expand (the program saw the keyword's keys too late to
# follow them, as on a loaded machine): counted apart from the wrong ones.
#
# Targets (-f, comma-separated):
#   field    the desktop tests' Qt text field window with --times, which notes the monotonic time of
#            each key press it receives and of each change of its text; for it the latency from the
#            field's receipt of "7" to the first text holding the snippet is printed too. It owns the
#            clipboard (a user's copy), which each expansion keeps and puts back.
#   page     a text field of a page in Chromium (an app window showing a page with one input field)
#   address  Chromium's address bar
# Chromium's texts are read by selecting and copying them (Ctrl+A, Ctrl+C through xdotool) once the
# round has settled. Each target takes each key delay (-k, comma-separated ms), idle, and with -b
# LOOPS busy too (that many busy loops run during the rounds; the machine may be shared, so not one
# per core). Prints, per target, delay and load, the rounds that were wrong and how.
#
#   bench/snippet_latency.sh [-n ROUNDS] [-b LOOPS] [-k KEY_DELAYS_MS] [-f TARGETS] [-d DISPLAY_NUMBER]
#                            [-e PATH_TO_VELLUMET] [-t PATH_TO_vl_text_field_window] [-l LOG_FILE]
#
# -l keeps the program's log there, each round marked in it.
#
# Runs on a private Xvfb with openbox and a session bus of its own (pasting into other programs counts
# as allowed only with the accessibility bus it starts), in a home of its own made for this call.
# Needs: Xvfb (xvfb), openbox, xdotool, xclip, dbus-daemon, python3, and chromium for the page and
# address targets. Default executables: build/src/vellumet and build/tests/vl_text_field_window.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds=10
busy=0
delays=60,120
targets=field,page,address
number=""
log=""
exe="${VL_VELLUMET:-$root/build/src/vellumet}"
field="$root/build/tests/vl_text_field_window"
while getopts "n:b:k:f:d:e:t:l:" option; do
    case "$option" in
    n) rounds="$OPTARG" ;;
    b) busy="$OPTARG" ;;
    k) delays="$OPTARG" ;;
    f) targets="$OPTARG" ;;
    d) number="$OPTARG" ;;
    e) exe="$OPTARG" ;;
    t) field="$OPTARG" ;;
    l) log="$OPTARG" ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 2 ;;
    esac
done
exe="$(realpath "$exe")"
[[ -x "$exe" ]] || { echo "no executable at $exe (build the vellumet target)" >&2; exit 2; }
if [[ ",$targets," == *",field,"* ]]; then
    [[ -x "$field" ]] || { echo "no text field window at $field (build vl_text_field_window)" >&2; exit 2; }
fi
tools=(Xvfb openbox xdotool xclip dbus-daemon python3)
[[ ",$targets," == *",page,"* || ",$targets," == *",address,"* ]] && tools+=(chromium)
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/setup --tests)" >&2; exit 2; }
done

work="$(mktemp -d)"
pids=()
bus_pid=""
cleanup() {
    [[ -n "$log" && -f "$work/errors" ]] && cp "$work/errors" "$log"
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
# Xvfb repeats a key held past 660 ms, which a loaded hand's press can be.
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

VL_BENCH_FIELD="$field" VL_BENCH_EXE="$exe" VL_BENCH_HOME="$home" PYTHONPATH="$root/bench" \
    python3 -u - "$rounds" "$busy" "$delays" "$targets" "$work" <<'PY'
import os, queue, statistics, subprocess, sys, threading, time

import keyboard_hand

rounds, busy, work = int(sys.argv[1]), int(sys.argv[2]), sys.argv[5]
delays = [int(delay) for delay in sys.argv[3].split(",")]
targets = sys.argv[4].split(",")
home = os.environ["VL_BENCH_HOME"]
TYPED = "a ;ship7 b and more"
EXPECTED = "a Shipped today b and more"
hand = keyboard_hand.Hand()

def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)

def activate(title_pattern, timeout=60):
    """Waits for a window whose name matches and gives it the keyboard."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title_pattern],
                               capture_output=True, text=True).stdout.split()
        if found:
            xdotool("windowactivate", "--sync", found[-1])
            return found[-1]
        time.sleep(0.2)
    sys.exit(f"no window named {title_pattern}")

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


class QtField:
    """The test text field window: each key and each text change arrive timed on its output."""
    name = "field"

    def __init__(self):
        self.lines = queue.Queue()
        self.seen = []
        self.process = subprocess.Popen([os.environ["VL_BENCH_FIELD"], "Snippet latency field", "--times"],
                                        stdout=subprocess.PIPE, text=True, env=dict(os.environ, QT_QPA_PLATFORM="xcb"))
        threading.Thread(target=lambda: [self.lines.put(line.rstrip("\n")) for line in self.process.stdout],
                         daemon=True).start()
        if not self.wait_for(lambda line: line.startswith("ready "), 30):
            sys.exit("the text field window never showed")
        activate("^Snippet latency field$")
        time.sleep(1)

    def wait_for(self, predicate, timeout):
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                return None
            self.seen.append(line)
            if predicate(line):
                return line

    def round(self, delay):
        self.seen.clear()
        hand.type(TYPED, delay)
        self.wait_for(lambda line: line.endswith("text: " + EXPECTED), 3)
        # Whatever else arrives late.
        self.wait_for(lambda line: False, 0.6)
        last_key = placed = final = None
        for line in self.seen:
            if not line.startswith("at "):
                continue
            _, stamp, rest = line.split(" ", 2)
            at = int(stamp) / 1000.0
            if rest == "key 7" and last_key is None:
                last_key = at
            elif rest.startswith("text: "):
                final = rest[len("text: "):]
                if placed is None and last_key is not None and "Shipped today" in final:
                    placed = at
        xdotool("key", "Escape")
        self.wait_for(lambda line: line.endswith("text: "), 3)
        time.sleep(0.3)
        return final, (placed - last_key if placed is not None and last_key is not None else None)

    def close(self):
        self.process.terminate()
        self.process.wait()


class Chromium:
    """A Chromium window, its text read by selecting and copying it."""
    def __init__(self, name, arguments, title):
        self.name = name
        profile = f"{work}/chromium-{name}"
        os.makedirs(profile, exist_ok=True)
        self.process = subprocess.Popen(
            ["chromium", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--password-store=basic", f"--user-data-dir={profile}",
             *arguments], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = activate(title)
        time.sleep(3)
        activate(title)

    def focus(self):
        pass

    def read(self):
        xdotool("key", "--clearmodifiers", "ctrl+a")
        xdotool("key", "--clearmodifiers", "ctrl+c")
        time.sleep(0.3)
        copied = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True, timeout=5)
        return copied.stdout

    def round(self, delay):
        self.focus()
        time.sleep(0.3)
        hand.type(TYPED, delay)
        # The expansion, the paste and the clipboard's return (half a second after) are over by then.
        time.sleep(1.5)
        final = self.read()
        xdotool("key", "--clearmodifiers", "BackSpace")
        time.sleep(0.3)
        return final, None

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()


class ChromiumPage(Chromium):
    def __init__(self):
        page = ("data:text/html,<!doctype html><title>Snippet page field</title>"
                "<input id=f autofocus style='font-size:20px;width:95%25'>")
        super().__init__("page", [f"--app={page}"], "^Snippet page field$")
        xdotool("mousemove", "--window", self.window, "200", "25", "click", "1")


class ChromiumAddressBar(Chromium):
    def __init__(self):
        super().__init__("address", ["about:blank"], "Chromium$")

    def focus(self):
        xdotool("key", "--clearmodifiers", "ctrl+l")
        time.sleep(0.2)
        xdotool("key", "--clearmodifiers", "BackSpace")


def series(target, delay, load):
    latencies, wrong, unexpanded = [], [], 0
    for index in range(rounds):
        errors.write(f"--- bench round {target.name} {delay} ms {load} {index + 1}\n")
        errors.flush()
        final, latency = target.round(delay)
        errors.write(f"--- bench round result {final!r}\n")
        errors.flush()
        if latency is not None:
            latencies.append(latency)
        if final == TYPED:
            unexpanded += 1
        elif final != EXPECTED:
            wrong.append(final)
    line = f"{target.name:8} {delay:4d} ms a key, {load}: {len(wrong)} of {rounds} wrong"
    if unexpanded:
        line += f", {unexpanded} not expanded (all typed, in order)"
    if latencies:
        line += (f"; keyword's last key to the snippet in place: median {statistics.median(latencies):.1f} ms, "
                 f"worst {max(latencies):.1f} ms")
    print(line)
    for final in wrong[:5]:
        print(f"    wrong: {final!r}")


makers = {"field": QtField, "page": ChromiumPage, "address": ChromiumAddressBar}
for name in targets:
    target = makers[name]()
    try:
        for delay in delays:
            series(target, delay, "idle")
        if busy:
            loops = [subprocess.Popen(["python3", "-c", "while True: pass"]) for _ in range(busy)]
            try:
                time.sleep(1)
                for delay in delays:
                    series(target, delay, f"busy ({len(loops)} busy loops)")
            finally:
                for loop in loops:
                    loop.kill()
                    loop.wait()
    finally:
        target.close()
app.terminate()
try:
    app.wait(10)
except subprocess.TimeoutExpired:
    app.kill()
PY
