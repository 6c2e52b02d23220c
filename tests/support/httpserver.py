#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# The tests' web server on 127.0.0.1: plain http, https with a certificate
# signed by a CA made here (the tests trust it through the HTTP layer's
# seam) and https with a certificate nobody signed. It serves the files of
# a folder and the bad answers the HTTP layer must survive. Prints
# "http PORT https PORT untrusted PORT ca PATH" once it listens, and ends
# when its standard input closes (the test that started it ended).
import http.server
import os
import socket
import ssl
import subprocess
import sys
import threading
import time

FOLDER = sys.argv[1]
FILES = os.path.join(FOLDER, "files")


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, cwd=FOLDER,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates():
    key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *key, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=brisvue test CA")
    openssl("req", *key, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(FOLDER, "server.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext")
    openssl("req", "-x509", *key, "-keyout", "other.key", "-out", "other.pem", "-days", "2",
            "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1")


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, to):
        self.send(302, headers=[("Location", to)])

    def do_GET(self):
        path, _, query = self.path.partition("?")
        if path.startswith("http://"):
            # Asked as a proxy: serve the same paths, whatever the host.
            path = "/" + path[7:].partition("/")[2]
        parts = path.strip("/").split("/")
        try:
            if parts[0] == "files" and len(parts) == 2 and os.path.isfile(os.path.join(FILES, parts[1])):
                with open(os.path.join(FILES, parts[1]), "rb") as f:
                    self.send(200, f.read())
            elif parts[0] == "status":
                self.send(int(parts[1]), b"no list here\n")
            elif parts[0] == "redirect":
                # /redirect/N?PATH: N hops, then PATH.
                hops = int(parts[1])
                self.redirect("/redirect/%d?%s" % (hops - 1, query) if hops > 1 else query)
            elif parts[0] == "loop":
                self.redirect("/loop")
            elif parts[0] == "to-file":
                self.redirect("file:///etc/hostname")
            elif parts[0] == "big-header":
                # One header line past libcurl's limit on a header (100 KiB).
                self.send(200, b"10.0.0.1\n", headers=[("X-Padding", "x" * (200 * 1024))])
            elif parts[0] == "big":
                self.send(200, b"#" * (1024 * 1024 + 1))
            elif parts[0] == "forever":
                # No length: the body ends when the connection does.
                self.send_response(200)
                self.end_headers()
                line = b"10.0.0.1:27910\n" * 4096
                while True:
                    self.wfile.write(line)
            elif parts[0] == "never":
                time.sleep(3600)
            elif parts[0] == "trickle":
                self.send_response(200)
                self.send_header("Content-Length", "100")
                self.end_headers()
                for _ in range(100):
                    self.wfile.write(b"#")
                    self.wfile.flush()
                    time.sleep(1)
            else:
                self.send(404, b"not found\n")
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            pass


class IPv6Server(http.server.ThreadingHTTPServer):
    address_family = socket.AF_INET6


def serve6():
    """Plain http on ::1: its port, 0 where the machine has no IPv6."""
    try:
        server = IPv6Server(("::1", 0), Handler)
    except OSError:
        return 0
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def serve(certificate=None, key=None):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if certificate:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(FOLDER, certificate), os.path.join(FOLDER, key))
        # The handshake in the handler's thread, so a client that never
        # shakes hands holds no other.
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    os.makedirs(FILES, exist_ok=True)
    make_certificates()
    ports = (serve(), serve("server.pem", "server.key"), serve("other.pem", "other.key"), serve6())
    print("http %d https %d untrusted %d http6 %d ca %s" % (*ports, os.path.join(FOLDER, "ca.pem")), flush=True)
    sys.stdin.read()
    os._exit(0)


main()
