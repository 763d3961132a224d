"""What the share server benches share: the tests' certificate, the owner's password, and the
server started on a free loopback port."""
import os
import re
import resource
import ssl
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tests", "fixtures", "tls")
PASSWORD = "correct horse battery"
DEFAULT_SERVER = os.path.join(HERE, "..", "build", "src", "vellumet-share-server")


def client_context():
    """A TLS client that takes the tests' self-signed certificate."""
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    return context


def start_server(path, folder, tls, descriptors=None):
    """Starts the server with its data in `folder` (over TLS with the tests' certificate when `tls`;
    with `descriptors`, that many files it may open); (process, port, set-up code) once it says
    where it listens."""
    arguments = [path, "--data", os.path.join(folder, "data"), "--listen", "127.0.0.1:0"]
    if tls:
        arguments += ["--certificate", os.path.join(FIXTURES, "server.pem"), "--key", os.path.join(FIXTURES, "server.key")]

    def limit():
        if descriptors:
            resource.setrlimit(resource.RLIMIT_NOFILE, (descriptors, descriptors))

    server = subprocess.Popen(arguments, stdout=subprocess.PIPE, text=True, preexec_fn=limit)
    said = ""
    while "listening on" not in said:
        said += server.stdout.readline()
    port = int(re.search(r"listening on \S+:(\d+)", said).group(1))
    set_up = re.search(r"set-up code (\S+)", said).group(1)
    return server, port, set_up
