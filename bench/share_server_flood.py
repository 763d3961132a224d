#!/usr/bin/env python3
# Strangers without an account against vellumet-share-server on loopback (the tests' certificate for
# TLS), and what another client gets meanwhile. One of:
#   heads     over TLS, ADDRESSES loopback addresses (127.0.<n>.20, each on a /24 of its own) open
#             CONNECTIONS each and send a head declaring 1 GiB, then nothing; then another address
#             opens a connection and asks GET /. Prints how the heads were answered and how long
#             the other client waited (and whether it was answered at all within 30 s).
#   pipeline  plain HTTP, CONNECTIONS connections each send up to 200,000 pipelined "GET /" (as fast
#             as the server takes them) and never read an answer, for SECONDS; another client asks
#             GET / every 0.2 s. Prints that client's latencies, its failures (no answer within 10 s)
#             and the server's processor time.
#   parts     over TLS, the owner set up, 2 addresses x 2 connections each send a head
#             "PUT .../video/parts/1" declaring 8 MiB without a token, then nothing; then the owner
#             sends an 8 MiB part. Prints how the strangers' heads and the owner's part were answered.
#   codes     plain HTTP behind the proxy: the owner's computer asks for a sign-in code, then
#             strangers ask from NETWORKS new /24s, one code each; then the owner opens his page.
#             Prints how the asks were answered and the status of the owner's page.
#
#   bench/share_server_flood.py MODE [-s PATH_TO_SERVER] [-a ADDRESSES] [-c CONNECTIONS] [-t SECONDS]
#                                    [-n NETWORKS]
import argparse
import json
import os
import re
import select
import socket
import ssl
import statistics
import tempfile
import time
import urllib.parse

from share_server_bench import DEFAULT_SERVER, PASSWORD, client_context, start_server

parser = argparse.ArgumentParser()
parser.add_argument("mode", choices=["heads", "pipeline", "parts", "codes"])
parser.add_argument("-s", "--server", default=DEFAULT_SERVER)
parser.add_argument("-a", "--addresses", type=int, default=128)
parser.add_argument("-c", "--connections", type=int, default=32)
parser.add_argument("-t", "--seconds", type=float, default=20)
parser.add_argument("-n", "--networks", type=int, default=300)
options = parser.parse_args()
tls = options.mode in ("heads", "parts")

context = client_context()


def connect(port, source="127.0.0.1", timeout=30):
    raw = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    raw.settimeout(timeout)
    raw.bind((source, 0))
    raw.connect(("127.0.0.1", port))
    return context.wrap_socket(raw) if tls else raw


def read_answer(sock):
    """One answer (status, head, body); status 0 when the connection ended or timed out first."""
    data = b""
    try:
        while b"\r\n\r\n" not in data:
            more = sock.recv(65536)
            if not more:
                return 0, data, b""
            data += more
        head, _, body = data.partition(b"\r\n\r\n")
        length = int(re.search(rb"(?i)content-length: *(\d+)", head).group(1))
        while len(body) < length:
            more = sock.recv(65536)
            if not more:
                break
            body += more
        return int(head.split(b" ")[1]), head, body
    except (OSError, ssl.SSLError):
        return 0, data, b""


def ask(port, method, target, fields=(), body=b"", source="127.0.0.1", timeout=30):
    sock = connect(port, source, timeout)
    head = f"{method} {target} HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
    for field in fields:
        head += field + "\r\n"
    if body or method in ("POST", "PUT"):
        head += f"Content-Length: {len(body)}\r\n"
    sock.sendall(head.encode() + b"\r\n" + body)
    answer = read_answer(sock)
    sock.close()
    return answer


def processor_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def summary(latencies):
    latencies = sorted(latencies)
    if not latencies:
        return "no answers"
    p90 = latencies[min(len(latencies) - 1, int(len(latencies) * 0.9))]
    return f"median {statistics.median(latencies):.0f} ms, p90 {p90:.0f} ms, worst {latencies[-1]:.0f} ms"


with tempfile.TemporaryDirectory() as folder:
    server, port, set_up = start_server(options.server, folder, tls)
    held = []
    try:
        token = os.urandom(32).hex()
        proxy = ["X-Forwarded-For: 203.0.113.7"] if not tls else []
        status, _, body = ask(port, "POST", "/api/share/v1/sign-up-link", [f"Authorization: Bearer {token}"] + proxy)
        page = urllib.parse.urlsplit(json.loads(body)["url"])

        if options.mode == "codes":
            asks = {}
            started = time.monotonic()
            for network in range(options.networks):
                source = f"10.{network // 256}.{network % 256}.1"
                status, _, _ = ask(port, "POST", "/api/share/v1/sign-up-link",
                                   [f"Authorization: Bearer {os.urandom(32).hex()}", f"X-Forwarded-For: {source}"])
                asks[status] = asks.get(status, 0) + 1
            rate = options.networks / (time.monotonic() - started)
            status, _, _ = ask(port, "GET", f"/login/?{page.query}")
            print(f"{options.networks} strangers' asks ({rate:.0f} a second) answered: "
                  + ", ".join(f"{count} x {s}" for s, count in sorted(asks.items())))
            print(f"the owner's sign-in page afterwards: {status}")
            raise SystemExit(0)

        form = urllib.parse.urlencode({"setup": set_up, "password": PASSWORD, "repeat": PASSWORD, "match": "yes"})
        status, _, _ = ask(port, "POST", f"{page.path}?{page.query}", ["Content-Type: application/x-www-form-urlencoded"] + proxy,
                           form.encode())
        assert status == 200, f"set-up answered {status}"

        if options.mode == "heads":
            answers = {}
            started = time.monotonic()
            for a in range(options.addresses):
                for _ in range(options.connections):
                    try:
                        sock = connect(port, f"127.0.{1 + a}.20", timeout=5)
                        sock.sendall(b"PUT /api/share/v1/shares/x/video/parts/1 HTTP/1.1\r\nHost: localhost\r\n"
                                     b"Content-Length: 1073741824\r\n\r\n")
                        held.append(sock)
                    except (OSError, ssl.SSLError):
                        answers["not connected"] = answers.get("not connected", 0) + 1
            print(f"{len(held)} heads sent in {time.monotonic() - started:.1f} s")
            probe_started = time.monotonic()
            try:
                status, _, _ = ask(port, "GET", "/", source="127.0.250.3", timeout=30)
            except (OSError, ssl.SSLError):
                status = 0
            probe_ms = (time.monotonic() - probe_started) * 1000
            for sock in held:
                sock.settimeout(0.05)
                status_held, _, _ = read_answer(sock)
                key = status_held or "nothing (or closed)"
                answers[key] = answers.get(key, 0) + 1
            print("heads answered: " + ", ".join(f"{count} x {s}" for s, count in answers.items()))
            print(f"another address's GET /: {status or 'no answer'} after {probe_ms:.0f} ms")

        if options.mode == "parts":
            strangers = []
            for a in range(2):
                for _ in range(2):
                    sock = connect(port, f"127.0.{1 + a}.20")
                    sock.sendall(b"PUT /api/share/v1/shares/x/video/parts/1 HTTP/1.1\r\nHost: localhost\r\n"
                                 b"Content-Length: 8388608\r\n\r\n")
                    strangers.append(sock)
            made = json.loads(ask(port, "POST", "/api/share/v1/shares", [f"Authorization: Bearer {token}"],
                                  b'{"title":"T","durationMs":1000}')[2])
            base = f"/api/share/v1/shares/{made['id']}/video"
            ask(port, "POST", base, [f"Authorization: Bearer {token}"], b'{"bytes":16777216}')
            started = time.monotonic()
            status, _, body = ask(port, "PUT", base + "/parts/1", [f"Authorization: Bearer {token}"],
                                  os.urandom(8 << 20), source="127.0.250.3")
            owner_ms = (time.monotonic() - started) * 1000
            answers = {}
            for sock in strangers:
                sock.settimeout(0.05)
                got, _, _ = read_answer(sock)
                answers[got or "nothing yet"] = answers.get(got or "nothing yet", 0) + 1
            print("strangers' heads answered: " + ", ".join(f"{count} x {s}" for s, count in answers.items()))
            print(f"the owner's 8 MiB part: {status} {body[:40]!r} after {owner_ms:.0f} ms")

        if options.mode == "pipeline":
            request = b"GET / HTTP/1.1\r\nHost: localhost\r\n\r\n"
            flood = []
            for _ in range(options.connections):
                sock = connect(port)
                sock.setblocking(False)
                flood.append([sock, 0, False])
            before = processor_seconds(server.pid)
            stop = time.monotonic() + options.seconds
            latencies, failures, next_probe = [], 0, time.monotonic()
            chunk = request * 100
            while time.monotonic() < stop:
                writable = [f[0] for f in flood if not f[2] and f[1] < 200000]
                _, ready, _ = select.select([], writable, [], 0.02)
                for f in flood:
                    if f[0] in ready:
                        try:
                            f[1] += f[0].send(chunk) // len(request)
                        except OSError:
                            f[2] = True
                if time.monotonic() >= next_probe:
                    started = time.monotonic()
                    try:
                        status, _, _ = ask(port, "GET", "/", source="127.0.0.3", timeout=10)
                    except OSError:
                        status = 0
                    if status == 200:
                        latencies.append((time.monotonic() - started) * 1000)
                    else:
                        failures += 1
                    next_probe = time.monotonic() + 0.2
            cpu = processor_seconds(server.pid) - before
            print(f"another client's GET /: {summary(latencies)} over {len(latencies)} answers, "
                  f"{failures} without an answer within 10 s")
            print(f"server processor time {cpu:.1f} s in {options.seconds:.0f} s; requests sent "
                  f"{sum(f[1] for f in flood)}; connections the server ended: {sum(f[2] for f in flood)}")
            held = [f[0] for f in flood]
    finally:
        for sock in held:
            sock.close()
        server.terminate()
        server.wait()
