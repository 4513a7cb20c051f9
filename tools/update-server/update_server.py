#!/usr/bin/env python3
"""The vendor's update server, for demos and tests.

Answers GET <path>checkupdatefile.php?id=..&key=..&module=.. with
"HTTP/1.1 202 Accepted" and the module's package file as the body. The
package of module M is M.zip in the package directory; the zip library is
delivered under the module name "ziplib" (file ZipLib179.dll).

Every request line is logged, one per line, to --log (and to stderr).
"""

import argparse
import http.server
import os
import socketserver
import sys
import urllib.parse

LIBRARY_MODULE = "ziplib"
LIBRARY_FILE = "ZipLib179.dll"


def package_file(directory, module):
    if module == LIBRARY_MODULE:
        return os.path.join(directory, LIBRARY_FILE)
    if not module or "/" in module or "\\" in module or module.startswith("."):
        return None
    return os.path.join(directory, module + ".zip")


def make_handler(options):
    failures = {}
    for item in options.fail or []:
        module, _, status = item.partition("=")
        failures[module] = int(status or "404")

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        server_version = "VestaroUpdate/1.0"

        def log_request_line(self):
            line = self.requestline
            sys.stderr.write(line + "\n")
            if options.log:
                with open(options.log, "a", encoding="latin-1") as log:
                    log.write(line + "\n")

        def send_body(self, status, reason, body, content_type="text/plain"):
            self.send_response(status, reason)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            self.log_request_line()
            url = urllib.parse.urlsplit(self.path)
            if url.path != options.path + "checkupdatefile.php":
                self.send_body(404, "Not Found", b"unknown page\n")
                return
            query = urllib.parse.parse_qs(url.query, keep_blank_values=True, encoding="latin-1")
            module = query.get("module", [""])[0]
            if options.id is not None and query.get("id", [""])[0] != options.id or \
               options.key is not None and query.get("key", [""])[0] != options.key:
                self.send_body(403, "Forbidden", b"unknown customer\n")
                return
            if module in options.empty:
                self.send_body(202, "Accepted", b"", "application/octet-stream")
                return
            if module in failures:
                status = failures[module]
                self.send_body(status, None, ("status %d for %s\n" % (status, module)).encode())
                return
            name = package_file(options.packages, module)
            if not name or not os.path.isfile(name):
                self.send_body(404, "Not Found", b"no such module\n")
                return
            with open(name, "rb") as f:
                body = f.read()
            self.send_body(202, "Accepted", body, "application/octet-stream")

        def log_message(self, fmt, *args):
            pass

    return Handler


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--packages", required=True, help="directory holding MODULE.zip and ZipLib179.dll")
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=0, help="0 picks a free port")
    p.add_argument("--port-file", help="write the port here once listening")
    p.add_argument("--path", default="/vestaro/", help="base path of the update pages")
    p.add_argument("--id", help="only this customer number is served")
    p.add_argument("--key", help="only this VAT number is served")
    p.add_argument("--fail", action="append", metavar="MODULE=STATUS",
                   help="answer MODULE with STATUS instead of the package")
    p.add_argument("--empty", action="append", default=[], metavar="MODULE",
                   help="answer MODULE with status 202 and an empty body")
    p.add_argument("--log", help="append every request line to this file")
    options = p.parse_args()
    server = Server((options.host, options.port), make_handler(options))
    port = server.server_address[1]
    if options.port_file:
        tmp = options.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d\n" % port)
        os.replace(tmp, options.port_file)
    sys.stderr.write("update server on http://%s:%d%s\n" % (options.host, port, options.path))
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
