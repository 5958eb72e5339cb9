#!/usr/bin/env python3
"""An HTTP proxy for the tests and the demo: every request goes to one
loopback port, its Host header kept, so that a client without --resolve
(wget) reaches the named sites of a test web. Prints its port, then serves until killed.

Usage: loopback-proxy.py TARGET_PORT
"""

import http.client
import http.server
import sys
import urllib.parse

target = int(sys.argv[1])


class Relay(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        path = (parts.path or "/") + ("?" + parts.query if parts.query else "")
        connection = http.client.HTTPConnection("127.0.0.1", target, timeout=30)
        headers = {name: value for name, value in self.headers.items() if name.lower() not in ("proxy-connection", "connection")}
        connection.request("GET", path, headers=headers)
        answer = connection.getresponse()
        body = answer.read()
        self.send_response(answer.status, answer.reason)
        for name, value in answer.getheaders():
            if name.lower() not in ("transfer-encoding", "content-length", "connection", "keep-alive"):
                self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *arguments):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Relay)
print(server.server_address[1], flush=True)
server.serve_forever()
