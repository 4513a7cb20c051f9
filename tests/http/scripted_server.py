#!/usr/bin/env python3
"""A loopback HTTP server for the client tests, built on http.server.

Each request path maps to a list of actions that write exact bytes, pause,
drip, close or reset the connection, or choose between two action lists by the
value of a request header (to check credentials). The exact bytes of every request head are
appended to a capture file (one JSON object per line). The server writes its
port to a file once it listens, and ends by itself after --lifetime seconds.

  --mode backlog: instead of serving, listen with a full accept queue, so that
  a further connect attempt is never answered (for connect time-outs).
"""
import argparse
import http.server
import json
import os
import socket
import socketserver
import struct
import threading
import time

BLOCK = bytes(range(256)) * 4096  # 1 MiB of a repeating pattern


class Recorder:
    """Wraps the request stream and keeps every line read from it."""

    def __init__(self, inner):
        self.inner = inner
        self.seen = bytearray()

    def readline(self, *args):
        line = self.inner.readline(*args)
        self.seen += line
        return line

    def read(self, *args):
        data = self.inner.read(*args)
        self.seen += data
        return data

    def __getattr__(self, name):
        return getattr(self.inner, name)


def make_handler(routes, capture_path, lock):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def setup(self):
            super().setup()
            self.rfile = Recorder(self.rfile)

        def handle_one_request(self):
            self.rfile.seen = bytearray()
            self.recorded = False
            super().handle_one_request()

        def record(self):
            if self.recorded:
                return
            self.recorded = True
            with lock:
                with open(capture_path, "a", encoding="utf-8") as f:
                    f.write("%d %s\n" % (self.client_address[1], bytes(self.rfile.seen).hex()))

        def send_error(self, *args, **kwargs):
            # A malformed request is recorded before it is answered.
            self.record()
            super().send_error(*args, **kwargs)

        def log_message(self, *args):
            pass

        def parse_request(self):
            parsed = super().parse_request()
            self.record()
            return parsed

        def do_GET(self):
            actions = routes.get(self.path, routes.get("*", [["send", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"]]))
            self.close_connection = True
            self.run(actions)

        def run(self, actions):
            """Performs the actions; False once the connection is gone."""
            for action in actions:
                kind = action[0]
                if kind == "send":
                    self.wfile.write(action[1].encode("latin-1"))
                elif kind == "sleep":
                    time.sleep(action[1])
                elif kind == "drip":
                    for b in action[1].encode("latin-1"):
                        self.wfile.write(bytes([b]))
                        time.sleep(action[2])
                elif kind == "generate":
                    left = action[1]
                    view = memoryview(BLOCK)
                    while left > 0:
                        n = min(left, len(BLOCK))
                        self.connection.sendall(view[:n])
                        left -= n
                elif kind == "file":
                    with open(action[1], "rb") as f:
                        self.connection.sendfile(f)
                elif kind == "keep":
                    self.close_connection = False
                elif kind == "match":
                    # ["match", header, value or null for absent, then-actions, else-actions]
                    seen = self.headers.get(action[1])
                    if not self.run(action[3] if seen == action[2] else action[4]):
                        return False
                elif kind == "close":
                    self.connection.shutdown(socket.SHUT_RDWR)
                    self.close_connection = True
                    return False
                elif kind == "reset":
                    self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    self.connection.close()  # a close with linger 0 sends a reset, not a FIN
                    self.close_connection = True
                    return False
            return True

    return Handler


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def write_port(path, port):
    with open(path + ".tmp", "w") as f:
        f.write(str(port))
    os.replace(path + ".tmp", path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", default="")
    parser.add_argument("--capture", default=os.devnull)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--lifetime", type=float, default=120)
    parser.add_argument("--mode", default="serve")
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()

    timer = threading.Timer(args.lifetime, lambda: os._exit(0))
    timer.daemon = True
    timer.start()

    if args.mode == "backlog":
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(0)
        port = listener.getsockname()[1]
        fillers = []
        for _ in range(3):
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.setblocking(False)
            try:
                s.connect(("127.0.0.1", port))
            except BlockingIOError:
                pass
            fillers.append(s)
        time.sleep(0.2)
        write_port(args.port_file, port)
        while True:
            time.sleep(3600)

    with open(args.script, encoding="utf-8") as f:
        routes = json.load(f)
    if ":" in args.bind:
        Server.address_family = socket.AF_INET6
    server = Server((args.bind, args.port), make_handler(routes, args.capture, threading.Lock()))
    write_port(args.port_file, server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
