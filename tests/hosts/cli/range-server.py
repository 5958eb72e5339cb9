#!/usr/bin/env python3
"""A loopback file server for the tests that answers byte ranges
("Range: bytes=FIRST-LAST") with 206, as an archive's store does. Serves
DIRECTORY, prints its port, then serves until killed.

Usage: range-server.py DIRECTORY
"""

import http.server
import os
import re
import sys

root = os.path.realpath(sys.argv[1])


class Files(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        path = os.path.realpath(os.path.join(root, self.path.lstrip("/")))
        if not path.startswith(root + os.sep) or not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as file:
            data = file.read()
        wanted = re.fullmatch(r"bytes=(\d+)-(\d+)", self.headers.get("Range", ""))
        status = 200
        if wanted:
            first, last = int(wanted.group(1)), int(wanted.group(2))
            data, status = data[first:last + 1], 206
        self.send_response(status)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Files)
print(server.server_address[1], flush=True)
server.serve_forever()
