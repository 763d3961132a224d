# Sourced by the benches that run the program on a desktop of their own (take_under_load.sh,
# review_open.sh): the cores left to the desktop, a wait on a log line, and the desktop itself.

# other_cores CORES: the cores this process may use that are not in CORES (a list such as 0,1 or
# 0-3), comma-separated; 0 when none are left.
other_cores() {
  python3 -c "
import os
mine = set()
for part in '$1'.split(','):
    a, _, b = part.partition('-')
    mine.update(range(int(a), int(b or a) + 1))
print(','.join(str(c) for c in sorted(os.sched_getaffinity(0) - mine)) or '0')"
}

# wait_line LOG TEXT [SECONDS]: waits (60 s unless told) until the log has a line holding TEXT;
# prints that line.
wait_line() {
  local log=$1 text=$2 limit=${3:-60} i
  for ((i = 0; i < limit * 10; i++)); do
    if grep -F -m1 -- "$text" "$log" 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  return 1
}

# start_desktop DIR HOME, in the subshell that then runs the program: Xvfb 1920x1080 on :$DNUM,
# openbox, and a PulseAudio server of its own with a null sink `speakers` (the default sink) and a
# microphone `mic` (the default source) fed through the sink `micsink`, all on the cores $OTHERS.
# Their logs go to DIR, their pids to DIR/pids; PULSE_SERVER and DISPLAY are exported.
start_desktop() {
  local dir=$1 home=$2
  export DISPLAY=:$DNUM
  taskset -c "$OTHERS" Xvfb ":$DNUM" -screen 0 1920x1080x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
  echo $! >>"$dir/pids"
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  # openbox finds its theme where the system keeps it.
  env -u XDG_DATA_DIRS -u XDG_CONFIG_HOME -u XDG_DATA_HOME taskset -c "$OTHERS" openbox --sm-disable \
    >"$dir/openbox.log" 2>&1 &
  echo $! >>"$dir/pids"
  local socket=$home/xdg/pulse.sock
  taskset -c "$OTHERS" pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    -L "module-native-protocol-unix socket=$socket auth-anonymous=1" \
    -L "module-null-sink sink_name=speakers rate=48000 channels=2" \
    -L "module-null-sink sink_name=micsink rate=48000 channels=1" \
    -L "module-remap-source source_name=mic master=micsink.monitor" >"$dir/pulse.log" 2>&1 &
  echo $! >>"$dir/pids"
  export PULSE_SERVER=unix:$socket
  for _ in $(seq 100); do pactl list short sources 2>/dev/null | grep -q $'\tmic\t' && break; sleep 0.1; done
  pactl set-default-sink speakers && pactl set-default-source mic
}
