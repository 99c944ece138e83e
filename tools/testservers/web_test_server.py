#!/usr/bin/env python3
"""Loopback HTTP and HTTPS server for the web-request tests.

Makes its certificates with the openssl tool in --dir (a test authority, a leaf it signed for
127.0.0.1, a self-signed leaf, a leaf for another name and a leaf for client use only), serves
plain HTTP and one HTTPS listener per leaf on 127.0.0.1, and records every request it receives
(method, path, header fields in order, body, and for a chunked body the chunk sizes).
Prints "READY http=P trusted=P self=P wrongname=P clientonly=P" once listening; stops when its
standard input closes.

Paths: /bytes?n=N[&chunked=1] sends N pattern bytes; /status?code=N; /redirect?to=URL[&code=N];
/auth?user=U&password=P[&then=URL] answers 401 with a Basic challenge until the credentials match
(then redirects to URL when given);
/slow?ms=N; /close drops the connection unanswered; anything else answers "ok" with the number
of body bytes received in "X-Received-Length". /_control/requests gives the records as JSON,
/_control/reset forgets them.
"""
import argparse
import base64
import json
import os
import socketserver
import ssl
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

RECORDS = []
RECORDS_LOCK = threading.Lock()


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(folder):
    os.makedirs(folder, exist_ok=True)
    p = lambda name: os.path.join(folder, name)
    if os.path.exists(p("done")):
        return
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", p("ca.key"), "-out", p("ca.pem"),
            "-days", "30", "-subj", "/CN=Kelvo Test Authority",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", p("self.key"), "-out", p("self.pem"),
            "-days", "30", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1")
    leaves = {
        "trusted": ("subjectAltName=IP:127.0.0.1,DNS:localhost", "extendedKeyUsage=serverAuth"),
        "wrongname": ("subjectAltName=DNS:other.example", "extendedKeyUsage=serverAuth"),
        "clientonly": ("subjectAltName=IP:127.0.0.1", "extendedKeyUsage=clientAuth"),
    }
    for name, (san, usage) in leaves.items():
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", p(name + ".key"), "-out", p(name + ".csr"),
                "-subj", "/CN=" + name)
        with open(p(name + ".ext"), "w") as ext:
            ext.write(san + "\n" + usage + "\n")
        openssl("x509", "-req", "-in", p(name + ".csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
                "-CAcreateserial", "-out", p(name + ".pem"), "-days", "30", "-extfile", p(name + ".ext"))
    for name in ("trusted", "self", "wrongname", "clientonly"):
        openssl("x509", "-in", p(name + ".pem"), "-outform", "DER", "-out", p(name + ".der"))
    open(p("done"), "w").close()


def pattern(n):
    block = bytes(range(256))
    whole = block * (n // 256 + 1)
    return whole[:n]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def __getattr__(self, name):
        if name.startswith("do_"):
            return self.handle_any
        raise AttributeError(name)

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body, sizes = b"", []
            while True:
                line = self.rfile.readline()
                size = int(line.split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return body, sizes
                sizes.append(size)
                body += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length", "0") or "0")
        return (self.rfile.read(length) if length > 0 else b""), None

    def reply(self, code, body=b"", headers=(), chunked=False):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        elif self.command != "HEAD" or body:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command == "HEAD":
            return
        if chunked:
            for at in range(0, len(body), 65536):
                piece = body[at:at + 65536]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.wfile.write(body)

    def handle_any(self):
        url = urlsplit(self.path)
        query = {k: v[0] for k, v in parse_qs(url.query).items()}
        if url.path == "/_control/requests":
            with RECORDS_LOCK:
                data = json.dumps(RECORDS).encode()
            return self.reply(200, data, [("Content-Type", "application/json")])
        if url.path == "/_control/reset":
            with RECORDS_LOCK:
                RECORDS.clear()
            return self.reply(200, b"reset")
        body, sizes = self.read_body()
        with RECORDS_LOCK:
            RECORDS.append({"method": self.command, "path": self.path, "headers": [[k, v] for k, v in self.headers.items()],
                            "body": base64.b64encode(body).decode(), "chunks": sizes})
        if url.path == "/bytes":
            n = int(query.get("n", "0"))
            return self.reply(200, pattern(n), [("X-One", "1"), ("X-Two", "2")], chunked=query.get("chunked") == "1")
        if url.path == "/status":
            code = int(query.get("code", "200"))
            return self.reply(code, b"status %d" % code)
        if url.path == "/redirect":
            return self.reply(int(query.get("code", "302")), b"moved", [("Location", query.get("to", "/"))])
        if url.path == "/auth":
            expected = "Basic " + base64.b64encode((query.get("user", "") + ":" + query.get("password", "")).encode()).decode()
            if self.headers.get("Authorization") == expected:
                if "then" in query:
                    return self.reply(302, b"", [("Location", query["then"])])
                return self.reply(200, b"welcome")
            return self.reply(401, b"who are you", [("WWW-Authenticate", 'Basic realm="kelvo"')])
        if url.path == "/slow":
            time.sleep(int(query.get("ms", "0")) / 1000.0)
            return self.reply(200, b"late")
        if url.path == "/close":
            self.close_connection = True
            self.connection.shutdown(2)
            return
        return self.reply(200, b"ok", [("X-Received-Length", str(len(body)))])


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # clients that hang up early are what some tests do


def serve(server):
    threading.Thread(target=server.serve_forever, daemon=True).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    folder = parser.parse_args().dir
    make_certificates(folder)
    ports = {}
    plain = Server(("127.0.0.1", 0), Handler)
    ports["http"] = plain.server_address[1]
    serve(plain)
    for name in ("trusted", "self", "wrongname", "clientonly"):
        server = Server(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".key"))
        server.socket = context.wrap_socket(server.socket, server_side=True)
        ports[name] = server.server_address[1]
        serve(server)
    print("READY " + " ".join("%s=%d" % item for item in ports.items()), flush=True)
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
