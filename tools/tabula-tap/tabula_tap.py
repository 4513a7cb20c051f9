#!/usr/bin/env python3
"""A listening relay in front of tabula-server that writes down every request.

    tabula_tap.py --upstream HOST:PORT [--host H] [--port P] [--port-file F] --log FILE

Clients connect to --host:--port (default 127.0.0.1:12005) as they would to
the server; every connection is relayed byte for byte to --upstream. Each
request message from a client is written to the log as one line, in the
order the requests arrived: "connect N" when connection N opens, the
request's name ("REQUEST_LOGIN") or "request CODE" for a code without a
name here, and "close N" when it ends. The request code is read from the
plain message header (docs/remote-protocol.md, section 2): offset 16 holds
the total length, offset 21 the request code. Only sessions without
encryption can be followed: enciphered requests after the connect are
logged with whatever code their ciphertext shows.

A connection to the upstream that cannot be made closes the client's
connection at once, as a server that went away would.
"""
import argparse
import os
import socket
import struct
import sys
import threading

# The request codes of docs/remote-protocol.md.
REQUEST_NAMES = {
    0: "REQUEST_CONNECTPARAMS", 1: "REQUEST_PING", 10: "REQUEST_RECONNECT", 20: "REQUEST_LOGIN",
    30: "REQUEST_LOGOUT", 40: "REQUEST_SESSIONPARAMS", 60: "REQUEST_OPENDATADIR", 70: "REQUEST_CLOSEDATADIR",
    80: "REQUEST_ADDPASSWORD", 90: "REQUEST_DELPASSWORD", 100: "REQUEST_DELALLPASSWORDS",
    160: "REQUEST_CLOSECURSOR", 170: "REQUEST_FREECURSOR", 190: "REQUEST_SETTOBEGIN",
    230: "REQUEST_GETCURRECORD", 250: "REQUEST_GETNEXTRECORD", 780: "REQUEST_CALLBACKRESPONSE",
    790: "REQUEST_CREATESTMT", 800: "REQUEST_PREPARESTMT", 810: "REQUEST_EXECUTESTMT", 820: "REQUEST_FREESTMT",
}
HEADER = 27
MAX_MESSAGE = 64 * 1024 * 1024


class Log:
    def __init__(self, path):
        self._file = open(path, "a", encoding="ascii")
        self._lock = threading.Lock()

    def line(self, text):
        with self._lock:
            self._file.write(text + "\n")
            self._file.flush()


def read_exactly(sock, count):
    data = bytearray()
    while len(data) < count:
        chunk = sock.recv(min(count - len(data), 65536))
        if not chunk:
            return None
        data += chunk
    return bytes(data)


def relay_requests(client, upstream, log):
    """Client to server, message by message, naming each request."""
    while True:
        header = read_exactly(client, HEADER)
        if header is None:
            return
        total, code = struct.unpack_from("<I", header, 16)[0], struct.unpack_from("<H", header, 21)[0]
        if total < HEADER or total > MAX_MESSAGE:
            return
        rest = read_exactly(client, total - HEADER)
        if rest is None:
            return
        log.line(REQUEST_NAMES.get(code, "request %d" % code))
        upstream.sendall(header + rest)


def relay_replies(upstream, client):
    while True:
        data = upstream.recv(65536)
        if not data:
            return
        client.sendall(data)


def serve_connection(number, client, upstream_address, log):
    log.line("connect %d" % number)
    try:
        upstream = socket.create_connection(upstream_address, timeout=10)
        upstream.settimeout(None)
    except OSError:
        client.close()
        log.line("close %d" % number)
        return

    def replies():
        try:
            relay_replies(upstream, client)
        except OSError:
            pass
        for s in (client, upstream):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    back = threading.Thread(target=replies, daemon=True)
    back.start()
    try:
        relay_requests(client, upstream, log)
    except OSError:
        pass
    for s in (client, upstream):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
    back.join()
    client.close()
    upstream.close()
    log.line("close %d" % number)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--upstream", required=True, help="the server's HOST:PORT")
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=12005, help="0 picks a free port")
    p.add_argument("--port-file", help="write the port here once listening")
    p.add_argument("--log", required=True, help="append one line per request to this file")
    args = p.parse_args()
    host, _, port = args.upstream.rpartition(":")
    upstream_address = (host, int(port))
    log = Log(args.log)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((args.host, args.port))
    listener.listen(16)
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as f:
            f.write(str(listener.getsockname()[1]))
        os.replace(args.port_file + ".tmp", args.port_file)
    print("listening on %s:%d" % listener.getsockname(), file=sys.stderr, flush=True)
    number = 0
    while True:
        client, _ = listener.accept()
        number += 1
        threading.Thread(target=serve_connection, args=(number, client, upstream_address, log),
                         daemon=True).start()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
