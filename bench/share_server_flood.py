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
#   setup     plain HTTP behind the proxy, before the owner has set up: NETWORKS wrong set-up codes,
#             each from a /64 of its own in 2001:db8::/48 (as a guesser going through one IPv6
#             network), one after the other on one connection. Prints how they were answered, how
#             long they took and the server's processor time.
#   codes     plain HTTP behind the proxy: the owner's computer asks for a sign-in code, then
#             strangers ask from NETWORKS new /24s, one code each; then the owner opens his page.
#             Prints how the asks were answered and the status of the owner's page.
#   full      plain HTTP behind the proxy, the owner set up: his laptop asks for a sign-in code and
#             he opens its page; strangers take every code there is (16,384: four from each of four
#             addresses on 1,024 /24s); his desktop, on a network holding none, asks for one and he
#             opens it; then strangers ask from NETWORKS more new /24s, one each. Prints how each
#             was answered, and whether both of the owner's computers then sign in.
#   evict     over TLS with DESCRIPTORS files (400: 136 connections), the owner set up: his
#             uploader sends an 8 MiB part at UPLOAD KiB/s, his browser holds two connections signed
#             in; meanwhile bare connections from NETWORKS new /24s (127.<x>.<y>.1) come at RATE a
#             second, and are held. Prints how the part ended and when, whether the browser's
#             connections still answer, and whether a client from yet another network gets in.
#   unfinished over TLS: CONNECTIONS connections, 32 from each address (each on a /24 of its
#             own), each send a head of 60 KiB and all but one byte of a 64 KiB - 1 body, then hold.
#             Prints the server's resident memory, its peak, and how the connections were answered.
#
#   bench/share_server_flood.py MODE [-s PATH_TO_SERVER] [-a ADDRESSES] [-c CONNECTIONS] [-t SECONDS]
#                                    [-n NETWORKS] [-d DESCRIPTORS] [-u UPLOAD] [-r RATE]
import argparse
import json
import os
import re
import select
import socket
import ssl
import statistics
import tempfile
import threading
import time
import urllib.parse

from share_server_bench import DEFAULT_SERVER, PASSWORD, client_context, start_server

parser = argparse.ArgumentParser()
parser.add_argument("mode", choices=["heads", "pipeline", "parts", "setup", "codes", "full", "evict", "unfinished"])
parser.add_argument("-s", "--server", default=DEFAULT_SERVER)
parser.add_argument("-a", "--addresses", type=int, default=128)
parser.add_argument("-c", "--connections", type=int, default=32)
parser.add_argument("-t", "--seconds", type=float, default=20)
parser.add_argument("-n", "--networks", type=int, default=300)
parser.add_argument("-d", "--descriptors", type=int, default=0)
parser.add_argument("-u", "--upload", type=int, default=64)
parser.add_argument("-r", "--rate", type=float, default=330)
options = parser.parse_args()
tls = options.mode in ("heads", "parts", "evict", "unfinished")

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
    server, port, set_up = start_server(options.server, folder, tls, options.descriptors or None)
    held = []
    try:
        token = os.urandom(32).hex()
        proxy = ["X-Forwarded-For: 203.0.113.7"] if not tls else []
        status, _, body = ask(port, "POST", "/api/share/v1/sign-up-link", [f"Authorization: Bearer {token}"] + proxy)
        page = urllib.parse.urlsplit(json.loads(body)["url"])

        if options.mode == "setup":
            guesser = connect(port)
            wrong = urllib.parse.urlencode({"setup": "0000-0000-0000", "password": "not the password",
                                            "repeat": "not the password", "match": "yes"}).encode()
            answers = {}
            before = processor_seconds(server.pid)
            started = time.monotonic()
            for network in range(options.networks):
                guesser.sendall(f"POST {page.path}?{page.query} HTTP/1.1\r\nHost: localhost\r\n"
                                f"Content-Type: application/x-www-form-urlencoded\r\n"
                                f"X-Forwarded-For: 2001:db8:0:{network:x}::1\r\nContent-Length: {len(wrong)}\r\n\r\n".encode()
                                + wrong)
                status, _, _ = read_answer(guesser)
                answers[status] = answers.get(status, 0) + 1
            took = time.monotonic() - started
            cpu = processor_seconds(server.pid) - before
            guesser.close()
            print(f"{options.networks} wrong set-up codes from as many /64s answered: "
                  + ", ".join(f"{count} x {s}" for s, count in sorted(answers.items())))
            print(f"in {took:.1f} s; server processor time {cpu:.1f} s")
            raise SystemExit(0)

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
        form_type = "Content-Type: application/x-www-form-urlencoded"

        if options.mode == "full":
            def pipelined(asks):
                """Each (token, forwarded address) asked for a sign-in link, a hundred at a time on
                one connection; their statuses."""
                sock = connect(port)
                sock.settimeout(60)
                statuses = []
                for start in range(0, len(asks), 100):
                    batch = b""
                    for token_, source in asks[start:start + 100]:
                        batch += (f"POST /api/share/v1/sign-up-link HTTP/1.1\r\nHost: localhost\r\n"
                                  f"Authorization: Bearer {token_}\r\nX-Forwarded-For: {source}\r\n"
                                  f"Content-Length: 0\r\n\r\n").encode()
                    sock.sendall(batch)
                    pending = b""
                    for _ in asks[start:start + 100]:
                        while b"\r\n\r\n" not in pending:
                            pending += sock.recv(65536)
                        head, _, pending = pending.partition(b"\r\n\r\n")
                        length = int(re.search(rb"(?i)content-length: *(\d+)", head).group(1))
                        while len(pending) < length:
                            pending += sock.recv(65536)
                        pending = pending[length:]
                        statuses.append(int(head.split(b" ")[1]))
                sock.close()
                return statuses

            def counted(statuses):
                return ", ".join(f"{statuses.count(s)} x {s}" for s in sorted(set(statuses)))

            def computer(source):
                token_ = os.urandom(32).hex()
                got, _, body = ask(port, "POST", "/api/share/v1/sign-up-link",
                                   [f"Authorization: Bearer {token_}", f"X-Forwarded-For: {source}"])
                if got != 200:
                    return token_, None, got
                link = urllib.parse.urlsplit(json.loads(body)["url"])
                opened, _, _ = ask(port, "GET", f"/login/?{link.query}", [f"X-Forwarded-For: {source}"])
                return token_, link, opened

            laptop, laptop_page, opened = computer("203.0.113.8")
            print(f"the laptop's page: {opened}")
            started = time.monotonic()
            filled = pipelined([(os.urandom(32).hex(), f"10.{n // 256}.{n % 256}.{a}")
                                for n in range(1024) for a in range(1, 5) for _ in range(4)])
            print(f"16,384 strangers' asks from 1,024 /24s in {time.monotonic() - started:.1f} s: {counted(filled)}")
            desktop, desktop_page, opened = computer("198.51.100.7")
            print(f"the desktop's ask and page (a network holding no code): {opened}")
            started = time.monotonic()
            more = pipelined([(os.urandom(32).hex(), f"11.{n // 256}.{n % 256}.1") for n in range(options.networks)])
            print(f"{options.networks} more strangers' asks, one per new /24, in {time.monotonic() - started:.1f} s: "
                  f"{counted(more)}")
            for name, token_, link, source in (("laptop", laptop, laptop_page, "203.0.113.8"),
                                               ("desktop", desktop, desktop_page, "198.51.100.7")):
                if link is None:
                    print(f"the {name} got no code")
                    continue
                signed, _, _ = ask(port, "POST", f"/login/?{link.query}", [form_type, f"X-Forwarded-For: {source}"],
                                   urllib.parse.urlencode({"password": PASSWORD, "match": "yes"}).encode())
                shares, _, _ = ask(port, "GET", "/api/share/v1/shares", [f"Authorization: Bearer {token_}"])
                print(f"the {name} signs in: {signed}; its shares: {shares}")

        if options.mode == "evict":
            made = json.loads(ask(port, "POST", "/api/share/v1/shares", [f"Authorization: Bearer {token}"],
                                  b'{"title":"T","durationMs":1000}')[2])
            base = f"/api/share/v1/shares/{made['id']}/video"
            ask(port, "POST", base, [f"Authorization: Bearer {token}"], b'{"bytes":16777216}')
            signed, head, _ = ask(port, "POST", "/login/", [form_type], urllib.parse.urlencode({"password": PASSWORD}).encode())
            cookie = re.search(rb"Set-Cookie: (vlshare=[0-9a-f]+)", head).group(1).decode()
            part_result = {}

            def upload():
                sock = connect(port, timeout=60)
                sock.sendall((f"PUT {base}/parts/1 HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer {token}\r\n"
                              f"Content-Length: {8 << 20}\r\n\r\n").encode())
                started_ = time.monotonic()
                piece = b"p" * 8192
                sent = 0
                try:
                    while sent < (8 << 20):
                        due = started_ + sent / (options.upload * 1024)
                        if time.monotonic() < due:
                            time.sleep(due - time.monotonic())
                        sock.sendall(piece)
                        sent += len(piece)
                    part_result["status"] = read_answer(sock)[0]
                except (OSError, ssl.SSLError):
                    part_result["status"] = 0
                part_result["seconds"] = time.monotonic() - started_
                part_result["sent"] = sent

            uploader = threading.Thread(target=upload)
            uploader.start()
            time.sleep(0.5)
            browser = []
            for _ in range(2):
                sock = connect(port)
                sock.sendall(f"GET /account/ HTTP/1.1\r\nHost: localhost\r\nCookie: {cookie}\r\n\r\n".encode())
                assert read_answer(sock)[0] == 200
                browser.append(sock)
            started = time.monotonic()
            for n in range(options.networks):
                # Not waited for: the connections come at RATE a second whatever the server does.
                due = started + n / options.rate
                if time.monotonic() < due:
                    time.sleep(due - time.monotonic())
                raw = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                raw.setblocking(False)
                raw.bind((f"127.{1 + n // 256}.{n % 256}.1", 0))
                raw.connect_ex(("127.0.0.1", port))
                held.append(raw)
            flood_s = time.monotonic() - started
            try:
                newcomer = ask(port, "GET", "/", source="127.250.0.1", timeout=30)[0]
            except (OSError, ssl.SSLError):
                newcomer = 0
            answers = []
            for sock in browser:
                try:
                    sock.sendall(f"GET /account/ HTTP/1.1\r\nHost: localhost\r\nCookie: {cookie}\r\n\r\n".encode())
                    answers.append(read_answer(sock)[0])
                except (OSError, ssl.SSLError):
                    answers.append(0)
            print(f"bare connections from {options.networks} new /24s in {flood_s:.1f} s (about "
                  f"{options.networks / max(flood_s, 0.001):.0f} a second)")
            print(f"a client from another new network: {newcomer or 'not answered'}; the browser's two connections: "
                  + ", ".join(str(a or "ended") for a in answers))
            uploader.join()
            print(f"the owner's 8 MiB part at {options.upload} KiB/s: {part_result['status'] or 'ended'} after "
                  f"{part_result['seconds']:.1f} s ({part_result['sent'] // 1024} KiB sent)")

        if options.mode == "unfinished":
            def resident(field):
                for line in open(f"/proc/{server.pid}/status"):
                    if line.startswith(field):
                        return int(line.split()[1]) // 1024
                return 0

            before = resident("VmRSS:")
            request = (b"POST /login/ HTTP/1.1\r\nHost: localhost\r\nX-Padding: " + b"h" * (60 * 1024)
                       + b"\r\nContent-Length: 65535\r\n\r\n" + b"b" * 65534)
            started = time.monotonic()
            refused_at_once = 0
            for i in range(options.connections):
                address = i // 32
                try:
                    sock = connect(port, f"127.{1 + address // 256}.{address % 256}.20", timeout=10)
                    sock.sendall(request)
                    held.append(sock)
                except (OSError, ssl.SSLError):
                    refused_at_once += 1
            sent_s = time.monotonic() - started
            owner_started = time.monotonic()
            owner, _, _ = ask(port, "GET", "/api/share/v1/shares", [f"Authorization: Bearer {token}"], source="127.0.250.3")
            owner_ms = (time.monotonic() - owner_started) * 1000
            now, peak = resident("VmRSS:"), resident("VmHWM:")
            answers = {}
            for sock in held:
                sock.settimeout(0.01)
                got = read_answer(sock)[0] or "nothing (held)"
                answers[got] = answers.get(got, 0) + 1
            print(f"{options.connections} connections sent their unfinished requests in {sent_s:.0f} s "
                  f"({refused_at_once} ended while sending)")
            print(f"server memory: {before} MiB before, {now} MiB with them held, peak {peak} MiB")
            print("answered: " + ", ".join(f"{count} x {s}" for s, count in answers.items()))
            print(f"the owner's GET of his shares meanwhile: {owner} in {owner_ms:.0f} ms")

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
