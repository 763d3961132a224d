#!/bin/bash
# A 20 MB take shared over a slow link: vellumet-share-server and the program's share services
# (build/bench/vl_share_slow_link_bench: the upload engine and the share client as the program
# assembles them) in a network namespace of their own whose loopback link tc shapes (tbf, Ethernet
# segments), at 200 kbit/s and at 1 Mbit/s, plain HTTP and over TLS. Prints how long each share
# took and what the user is told at its end. Needs root (ip netns, tc; iproute2).
#
#   bench/share_slow_link.sh [-s PATH_TO_SERVER] [-b PATH_TO_BENCH_PROGRAM] [-r "RATE ..."]
#
# -s and -b run other builds (the figures before a change); -r takes tc's rates ("200kbit 1mbit").
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program="$here/../build/bench/vl_share_slow_link_bench"
server=""
rates="200kbit 1mbit"
while getopts "s:b:r:" option; do
  case $option in
    s) server=$OPTARG ;;
    b) program=$OPTARG ;;
    r) rates=$OPTARG ;;
    *) exit 2 ;;
  esac
done
namespace="vlslowlink$$"
trap 'ip netns del "$namespace" 2>/dev/null || true' EXIT
ip netns add "$namespace"
ip netns exec "$namespace" ip link set lo mtu 1500 up
for rate in $rates; do
  ip netns exec "$namespace" tc qdisc replace dev lo root tbf rate "$rate" burst 4kb latency 400ms
  for mode in 0 1; do
    ip netns exec "$namespace" env VL_SHARE_LINK="$rate" ${server:+VL_SHARE_SERVER="$server"} \
      "$program" --benchmark_filter="BM_ShareTakeOverShapedLink/$mode/" --benchmark_format=console 2>&1 |
      grep -E "TLS:|plain:|ERROR|error" || true
  done
done
