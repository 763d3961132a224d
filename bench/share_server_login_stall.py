#!/usr/bin/env python3
# Wrong passwords against another client's answers: vellumet-share-server over TLS on loopback (the
# tests' certificate), its owner set up, while ADDRESSES loopback addresses (127.0.0.20 on) send
# wrong passwords to /login/ for SECONDS, WORKERS connections each, one after the other without
# waiting, another client (127.0.0.3) asks GET /api/share/v1/account every 0.2 s on a connection of
# its own. Prints that client's latencies in ms (median, 90th percentile, worst), how many asks it
# made, and how the guesses were answered (403 checked and wrong, 429 refused). With -n each
# guessing address is on a /24 of its own (127.0.<n>.20). With -f the guessers are instead FRESH
# connections kept in flight, each guess from a /24 never used before (127.<x>.<y>.20; with -k, each
# connection keeps a /24 for KEEP guesses), and the number of /24s used is printed; they send
# passwords without loading the form, unless -g is given (then each /24 loads it first). With -o
# the owner also signs in with the right password OWNER times from another network (127.0.250.3),
# one after the other from the fifth second on, as a new browser does (it loads the form, then
# sends the password, without a device cookie): prints how each was answered and how long it took.
#
#   bench/share_server_login_stall.py [-s PATH_TO_SERVER] [-a ADDRESSES] [-w WORKERS] [-t SECONDS] [-n] [-o OWNER]
#                                     [-f FRESH] [-k KEEP] [-g]
import argparse
import json
import os
import socket
import ssl
import statistics
import tempfile
import threading
import time
import urllib.parse

from share_server_bench import DEFAULT_SERVER, PASSWORD, client_context, start_server

parser = argparse.ArgumentParser()
parser.add_argument("-s", "--server", default=DEFAULT_SERVER)
parser.add_argument("-a", "--addresses", type=int, default=8)
parser.add_argument("-w", "--workers", type=int, default=2)
parser.add_argument("-t", "--seconds", type=float, default=30)
parser.add_argument("-n", "--networks", action="store_true")
parser.add_argument("-o", "--owner", type=int, default=0)
parser.add_argument("-f", "--fresh", type=int, default=0)
parser.add_argument("-k", "--keep", type=int, default=1)
parser.add_argument("-g", "--get-form", action="store_true")
options = parser.parse_args()

context = client_context()


def ask(port, method, target, fields=(), body=b"", source="127.0.0.1", timeout=120):
    """One request on a connection of its own; (status, head, body)."""
    raw = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    raw.settimeout(timeout)
    raw.bind((source, 0))
    raw.connect(("127.0.0.1", port))
    with context.wrap_socket(raw) as tls:
        head = f"{method} {target} HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
        for field in fields:
            head += field + "\r\n"
        if body or method == "POST":
            head += f"Content-Length: {len(body)}\r\n"
        tls.sendall(head.encode() + b"\r\n" + body)
        answer = b""
        while True:
            try:
                more = tls.recv(65536)
            except (ssl.SSLError, OSError):
                break
            if not more:
                break
            answer += more
    head, _, rest = answer.partition(b"\r\n\r\n")
    status = int(head.split(b" ")[1]) if head.startswith(b"HTTP/") else 0
    return status, head, rest


with tempfile.TemporaryDirectory() as folder:
    server, port, set_up = start_server(options.server, folder, True)
    try:
        token = os.urandom(32).hex()
        status, _, body = ask(port, "POST", "/api/share/v1/sign-up-link", [f"Authorization: Bearer {token}"])
        page = urllib.parse.urlsplit(json.loads(body)["url"])
        form = urllib.parse.urlencode({"setup": set_up, "password": PASSWORD, "repeat": PASSWORD, "match": "yes"})
        status, _, _ = ask(port, "POST", f"{page.path}?{page.query}",
                           ["Content-Type: application/x-www-form-urlencoded"], form.encode())
        assert status == 200, f"set-up answered {status}"

        stop = time.monotonic() + options.seconds
        answers = {}
        lock = threading.Lock()
        wrong = urllib.parse.urlencode({"password": "not the password"}).encode()

        def guess_once(source):
            try:
                status, _, _ = ask(port, "POST", "/login/", ["Content-Type: application/x-www-form-urlencoded"],
                                   wrong, source)
            except OSError:
                status = 0
            with lock:
                answers[status] = answers.get(status, 0) + 1

        def guess(source):
            while time.monotonic() < stop:
                guess_once(source)

        owner_answers = []

        def owner():
            time.sleep(5)
            right = urllib.parse.urlencode({"password": PASSWORD}).encode()
            for _ in range(options.owner):
                started = time.monotonic()
                ask(port, "GET", "/login/", source="127.0.250.3")
                status, _, _ = ask(port, "POST", "/login/", ["Content-Type: application/x-www-form-urlencoded"], right,
                                   "127.0.250.3")
                owner_answers.append((status, (time.monotonic() - started) * 1000))

        networks_used = [0]

        def fresh_source():
            with lock:
                n = networks_used[0]
                networks_used[0] += 1
            return f"127.{1 + n // 256}.{n % 256}.20"

        def guess_fresh():
            sent = 0
            while time.monotonic() < stop:
                if sent % options.keep == 0:
                    source = fresh_source()
                    if options.get_form:
                        try:
                            ask(port, "GET", "/login/", source=source)
                        except OSError:
                            pass
                sent += 1
                guess_once(source)

        sources = [f"127.0.{1 + a}.20" if options.networks else f"127.0.0.{20 + a}" for a in range(options.addresses)]
        owner_thread = threading.Thread(target=owner)
        if options.owner:
            owner_thread.start()
        if options.fresh:
            guessers = [threading.Thread(target=guess_fresh) for _ in range(options.fresh)]
        else:
            guessers = [threading.Thread(target=guess, args=(source,))
                        for source in sources for _ in range(options.workers)]
        for thread in guessers:
            thread.start()
        latencies = []
        while time.monotonic() < stop:
            started = time.monotonic()
            status, _, _ = ask(port, "GET", "/api/share/v1/account", source="127.0.0.3")
            latencies.append((time.monotonic() - started) * 1000)
            assert status == 200, f"account answered {status}"
            time.sleep(0.2)
        for thread in guessers:
            thread.join()
        if options.owner:
            owner_thread.join()
        latencies.sort()
        p90 = latencies[min(len(latencies) - 1, int(len(latencies) * 0.9))]
        print(f"GET under attack: median {statistics.median(latencies):.0f} ms, p90 {p90:.0f} ms, "
              f"worst {latencies[-1]:.0f} ms over {len(latencies)} asks")
        print("guesses answered: " + ", ".join(f"{count} x {status}" for status, count in sorted(answers.items())))
        if options.fresh:
            print(f"/24s used by the guesses: {networks_used[0]}")
        if options.owner:
            print("owner's sign-ins: " + ", ".join(f"{status} in {ms:.0f} ms" for status, ms in owner_answers))
    finally:
        server.terminate()
        server.wait()
