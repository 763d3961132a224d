# Sourced by the benches.
#
# open_workspace makes the bench's temporary folder (`work`) and its list of the processes it
# starts (`started_pids`); at exit those processes are stopped, by their pids, and the folder goes.
open_workspace() {
    work="$(mktemp -d)"
    started_pids=()
    trap close_workspace EXIT
}

close_workspace() {
    local pid
    for pid in "${started_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${started_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}

# start_session_bus FOLDER starts a private session bus for the programs a bench runs (its address
# file in FOLDER) and exports its address; its pid joins `started_pids`.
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
