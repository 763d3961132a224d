# Sourced by the benches. start_session_bus FOLDER starts a private session bus for the programs a
# bench runs (its address file in FOLDER) and exports its address; its pid joins the caller's
# `started_pids`, which the caller's cleanup stops.
start_session_bus() {
    local address_file="$1/bus-address"
    dbus-daemon --session --nofork --print-address=3 3>"$address_file" >/dev/null 2>&1 &
    started_pids+=($!)
    for _ in $(seq 200); do
        [[ -s "$address_file" ]] && break
        sleep 0.05
    done
    DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$address_file")"
    export DBUS_SESSION_BUS_ADDRESS
}
