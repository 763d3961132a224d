#!/usr/bin/env bash
# File-name search at 1,000,000 entries, side by side with plocate (Debian's `plocate`).
#
# The tree is the one vl_file_name_index_bench builds in memory for its 1,000,000-entry searches
# (/home/bench, "Folder N" top folders, 100 folders of nine files in each): this script writes the
# same paths to a list and builds a plocate database from it (`plocate-build -p -l no`), so both
# search the same names without a million files on disk.
#
# What is timed:
#   plocate:  the whole process, freshly started each time: `plocate -d DB -b -i -l 30 TEXT`
#             (-b: names only, as Vellumet searches; -i: case folded; plocate does not fold
#             diacritics, so "RESUME" finds nothing there). Wall time from before the fork to its
#             exit, output read through a pipe; the database is in the page cache after the first
#             round (the warm case a user meets).
#   Vellumet: the search itself, in the process that holds the index (the file index worker's
#             `FileNameTable::search` with limit 30 on the table as the worker leaves it), as
#             vl_file_name_index_bench's `Search/<case>/1000000` measures it (mean wall and CPU time
#             of one search typed afresh). Starting Vellumet is not part of a search: the index
#             lives in the running program.
# Rounds alternate plocate and Vellumet (A B A B) so that drift of the machine's load hits both.
# Prints, per text, the median and range of each and the ratio of the medians.
#
#   bench/plocate_side_by_side.sh [-r ROUNDS] [-b PATH_TO_vl_file_name_index_bench]
#
# Needs: plocate (scripts/setup --tests), python3, a Release build of the benchmark
# (scripts/bench builds it in build-bench). Default benchmark: build-bench/bench/vl_file_name_index_bench.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds=5
bench="$root/build-bench/bench/vl_file_name_index_bench"
while getopts "r:b:" option; do
    case "$option" in
    r) rounds="$OPTARG" ;;
    b) bench="$OPTARG" ;;
    *) exit 2 ;;
    esac
done
[[ -x "$bench" ]] || { echo "no benchmark at $bench (scripts/bench, or build vl_file_name_index_bench in Release)" >&2; exit 2; }
for tool in plocate plocate-build python3; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/setup --tests)" >&2; exit 2; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The benchmark's 1,000,000-entry table, as paths (the same loop as its tableOf()).
python3 - "$work/paths.txt" <<'PY'
import sys
words = ["report", "invoice", "holiday", "Café", "notes", "draft", "photo", "résumé",
         "budget", "plan", "letter", "scan", "backup", "slides", "song", "video"]
count, made, top = 1_000_000, 0, 0
with open(sys.argv[1], "w", encoding="utf-8") as out:
    out.write("/home/bench\n")
    while made < count:
        top_path = f"/home/bench/Folder {top}"
        out.write(top_path + "\n")
        made += 1
        folder = 0
        while folder < 100 and made < count:
            folder_path = f"{top_path}/{words[folder % 16]} {folder}"
            out.write(folder_path + "\n")
            made += 1
            file = 0
            while file < 9 and made < count:
                out.write(f"{folder_path}/{words[(made * 7) % 16]} {made}.txt\n")
                file += 1
                made += 1
            folder += 1
        top += 1
PY
start=$(date +%s%N)
plocate-build -p -l no "$work/paths.txt" "$work/plocate.db"
echo "plocate database of $(($(wc -l <"$work/paths.txt") - 1)) entries built in $((($(date +%s%N) - start) / 1000000)) ms ($(stat -c %s "$work/plocate.db") bytes)"

python3 - "$rounds" "$bench" "$work/plocate.db" <<'PY'
import json, statistics, subprocess, sys, time

rounds, bench, database = int(sys.argv[1]), sys.argv[2], sys.argv[3]
# The benchmark's cases and their texts.
cases = [("single_letter", "e"), ("single_digit", "7"), ("two_letters", "re"), ("common_word", "report"),
         ("accented", "RESUME"), ("rare", "12345"), ("nowhere", "quokka")]
plocate = {name: [] for name, _ in cases}
plocate_found = {}
vellumet = {name: [] for name, _ in cases}
vellumet_cpu = {name: [] for name, _ in cases}
vellumet_found = {}

def run_plocate():
    for name, text in cases:
        start = time.perf_counter()
        result = subprocess.run(["plocate", "-d", database, "-b", "-i", "-l", "30", text],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        plocate[name].append((time.perf_counter() - start) * 1000)
        plocate_found[name] = len(result.stdout.splitlines())

def run_vellumet():
    result = subprocess.run([bench, "--benchmark_filter=^Search/.*/1000000$", "--benchmark_min_time=0.2",
                             "--benchmark_format=json"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True, text=True)
    for entry in json.loads(result.stdout)["benchmarks"]:
        name = entry["name"].split("/")[1]
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0}[entry["time_unit"]]
        vellumet[name].append(entry["real_time"] * scale)
        vellumet_cpu[name].append(entry["cpu_time"] * scale)
        vellumet_found[name] = int(entry.get("results", 0))

run_plocate()  # warm-up: the database into the page cache
for name in plocate:
    plocate[name].clear()
for _ in range(rounds):
    run_plocate()
    run_vellumet()

def summary(values):
    return f"{statistics.median(values):8.2f} ms ({min(values):.2f}-{max(values):.2f})"

print(f"{rounds} rounds; load average {open('/proc/loadavg').read().split()[0:3]}")
print(f"{'text':10} {'plocate -l 30 (process)':34} {'Vellumet search (wall)':32} {'(CPU)':10} {'ratio':>6}")
for name, text in cases:
    ratio = statistics.median(vellumet[name]) / statistics.median(plocate[name])
    print(f"{text!r:10} {summary(plocate[name])} {plocate_found[name]:2} found  "
          f"{summary(vellumet[name])} {vellumet_found[name]:2} found  {statistics.median(vellumet_cpu[name]):6.2f} ms  {ratio:6.3f}")
PY
