# The session a recording benchmark takes its take in, sourced by the recording benchmarks: Xvfb
# (1920x1080x24), PulseAudio (a null sink `speakers` as default sink; a null sink `micsink` with a
# remapped source `mic` as default source) and a full-screen ffplay window of a lavfi picture.
#
#   recording_session_start DIR RUNTIME DISPLAY_NUMBER CORES PICTURE [beeps]
#
# starts them on CORES, with RUNTIME as runtime folder (the sound server's socket goes there), and
# exports PULSE_SERVER; with `beeps`, a 0.1 s beep every 5 s plays into both sinks. Each process's
# pid goes to DIR/<name>.pid (xvfb, pulse, ffplay, beep-speakers, beep-micsink), its output to
# DIR/<name>.log.
recording_session_start() {
  local dir=$1 runtime=$2 display=$3 cores=$4 picture=$5 beeps=${6:-}
  taskset -c "$cores" Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
  echo $! >"$dir/xvfb.pid"
  for _ in $(seq 100); do DISPLAY=:$display xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  local socket=$runtime/pulse.sock
  taskset -c "$cores" pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    -L "module-native-protocol-unix socket=$socket auth-anonymous=1" \
    -L "module-null-sink sink_name=speakers rate=48000 channels=2" \
    -L "module-null-sink sink_name=micsink rate=48000 channels=1" \
    -L "module-remap-source source_name=mic master=micsink.monitor" >"$dir/pulse.log" 2>&1 &
  echo $! >"$dir/pulse.pid"
  export PULSE_SERVER=unix:$socket
  for _ in $(seq 100); do pactl list short sources 2>/dev/null | grep -q $'\tmic\t' && break; sleep 0.1; done
  pactl set-default-sink speakers && pactl set-default-source mic
  DISPLAY=:$display SDL_AUDIODRIVER=dummy taskset -c "$cores" ffplay -hide_banner -loglevel error -an -fs -noborder \
    -left 0 -top 0 -f lavfi -i "$picture" >"$dir/ffplay.log" 2>&1 &
  echo $! >"$dir/ffplay.pid"
  if [ "$beeps" = beeps ]; then
    local sink
    for sink in speakers micsink; do
      taskset -c "$cores" ffmpeg -hide_banner -loglevel error -re -f lavfi \
        -i "sine=frequency=880:sample_rate=48000,volume=enable='gte(mod(t,5),0.1)':volume=0" \
        -f pulse -device "$sink" beep >"$dir/beep-$sink.log" 2>&1 &
      echo $! >"$dir/beep-$sink.pid"
    done
  fi
  sleep 3
}
