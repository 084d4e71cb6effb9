#!/usr/bin/env python3
"""Loopback stand-in of the maker's web service for the web client tests.

Makes a throw-away CA and a server certificate for localhost with openssl,
serves HTTPS on 127.0.0.1 and runs a CONNECT proxy next to it. Answers come
from <folder>/routes.json, read at every request:
    {"/path": {"body": "text", "stall": false, "status": 200}, ...}
(the path without query; unknown paths get 404). Every request is appended to
<folder>/log.jsonl, every CONNECT to <folder>/proxy.jsonl. Prints
"READY <https port> <proxy port> <silent port>" once listening and ends when
the parent dies (or is ended by it).
"""
import http.server
import json
import os
import select
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time

folder = sys.argv[1]
lock = threading.Lock()


def append(name, record):
    with lock:
        with open(os.path.join(folder, name), "a", encoding="utf-8") as out:
            out.write(json.dumps(record) + "\n")


def make_certificates():
    def run(*args):
        subprocess.run(["openssl", *args], check=True, cwd=folder,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
        "-subj", "/CN=kx test CA", "-keyout", "ca.key", "-out", "ca.pem")
    run("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=localhost",
        "-keyout", "server.key", "-out", "server.csr")
    with open(os.path.join(folder, "san.ext"), "w") as ext:
        ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-days", "2", "-extfile", "san.ext", "-out", "server.pem")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        append("log.jsonl", {"method": self.command, "path": self.path,
                             "headers": dict(self.headers.items()),
                             "body": body.decode("latin-1")})
        try:
            with open(os.path.join(folder, "routes.json"), encoding="utf-8") as src:
                routes = json.load(src)
        except (OSError, ValueError):
            routes = {}
        route = routes.get(self.path.split("?", 1)[0])
        if route is None:
            route = {"body": "", "status": 404}
        if route.get("stall"):
            # Hold the connection without a byte until the client gives up.
            end = time.time() + 60
            while time.time() < end:
                time.sleep(0.05)
            return
        data = route.get("body", "").encode("utf-8")
        self.send_response(route.get("status", 200))
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    do_GET = answer
    do_POST = answer


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def pipe(a, b):
    sockets = [a, b]
    try:
        while True:
            readable, _, _ = select.select(sockets, [], [], 30)
            if not readable:
                return
            for source in readable:
                data = source.recv(65536)
                if not data:
                    return
                (b if source is a else a).sendall(data)
    except OSError:
        pass
    finally:
        a.close()
        b.close()


def proxy_client(client):
    request = b""
    while b"\r\n\r\n" not in request:
        chunk = client.recv(4096)
        if not chunk:
            client.close()
            return
        request += chunk
    line = request.split(b"\r\n", 1)[0].decode("latin-1")
    append("proxy.jsonl", {"request": line})
    parts = line.split()
    if len(parts) < 2 or parts[0] != "CONNECT":
        client.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
        client.close()
        return
    host, port = parts[1].rsplit(":", 1)
    try:
        upstream = socket.create_connection(("127.0.0.1" if host == "localhost" else host,
                                             int(port)), timeout=5)
    except OSError:
        client.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
        client.close()
        return
    client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
    pipe(client, upstream)


def serve_forever(listener, handle):
    while True:
        client, _ = listener.accept()
        threading.Thread(target=handle, args=(client,), daemon=True).start()


def main():
    make_certificates()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, "server.pem"),
                            os.path.join(folder, "server.key"))
    server = Server(("127.0.0.1", 0), Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()

    proxy = socket.socket()
    proxy.bind(("127.0.0.1", 0))
    proxy.listen(16)
    threading.Thread(target=serve_forever, args=(proxy, proxy_client), daemon=True).start()

    # Accepts connections and never says a word.
    silent = socket.socket()
    silent.bind(("127.0.0.1", 0))
    silent.listen(16)
    held = []
    threading.Thread(target=serve_forever,
                     args=(silent, lambda c: held.append(c)), daemon=True).start()

    print("READY %d %d %d" % (server.server_address[1], proxy.getsockname()[1],
                              silent.getsockname()[1]), flush=True)
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.2)


if __name__ == "__main__":
    main()
