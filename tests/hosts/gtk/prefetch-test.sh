#!/usr/bin/env bash
# A page that sends the window on to a site never seen: that site's
# reference file is asked for while its slow page is still on its way, and
# once only, as for an address typed in; the page's check then finds it. The
# page's own frame, loaded before, does not name the navigation.
# Arguments: PELLUCIN SOURCE_DIR BROWSER SCREENSHOT_DIR
source "$(dirname "$0")/lib.sh"

# Two sites on one loopback server that logs each request as it arrives and
# the slow page as it is answered.
python3 -u - "$source_dir/examples/shop-medium.xml" "$work/requests" >"$work/port" 2>"$work/server.err" <<'PYTHON' &
import http.server, sys, threading, time
policy = open(sys.argv[1], "rb").read()
log, lock = open(sys.argv[2], "a"), threading.Lock()
reference = b'<META><POLICY-REFERENCES><POLICY-REF about="/w3c/policy.xml#shop"><INCLUDE>/*</INCLUDE></POLICY-REF></POLICY-REFERENCES></META>'
leaving = b"<html><body><iframe src=\"/framed.html\"></iframe><script>addEventListener('load', function () { location.href = 'http://www.second.example:' + location.port + '/slow.html'; });</script></body></html>"

class Site(http.server.BaseHTTPRequestHandler):
    def note(self, what):
        with lock:
            print(what, self.headers.get("Host", "").split(":")[0], self.path, file=log, flush=True)

    def do_GET(self):
        self.note("arrived")
        if self.path == "/slow.html":
            time.sleep(1)
            self.note("answered")
        body, kind = {"/w3c/p3p.xml": (reference, "text/xml"), "/w3c/policy.xml": (policy, "text/xml"), "/leave.html": (leaving, "text/html"),
                      "/slow.html": (b"<html><body>Arrived.</body></html>", "text/html")}.get(self.path, (b"", "text/html"))
        self.send_response(200 if body else 404)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Site)
print(server.server_address[1])
server.serve_forever()
PYTHON
for _ in $(seq 100); do [[ -s "$work/port" ]] && break; sleep 0.1; done
port=$(head -1 "$work/port")
sites=(--resolve "www.first.example:$port:127.0.0.1" --resolve "www.second.example:$port:127.0.0.1")

"$browser" "http://www.first.example:$port/leave.html" --report --data-dir "$data" "${sites[@]}" >"$work/window" 2>"$work/errors" &
wait_for "$work/window" "{\"url\":\"http://www.second.example:$port/slow.html\",\"indicator\":\"Matched\""
check "the site the page led to is checked" $? 0 "$work/window" "{\"url\":\"http://www.second.example:$port/slow.html\",\"indicator\":\"Matched\""
grep -n "www.second.example" "$work/requests" >"$work/second"
asked=$(grep -m1 -n "arrived www.second.example /w3c/p3p.xml" "$work/requests" | cut -d: -f1)
answered=$(grep -m1 -n "answered www.second.example /slow.html" "$work/requests" | cut -d: -f1)
[[ -n $asked && -n $answered && $asked -lt $answered ]]
check "its reference file is asked for while its page loads" $? 0 "$work/second" "arrived www.second.example /w3c/p3p.xml"
[[ $(grep -c "arrived www.second.example /w3c/p3p.xml" "$work/requests") -eq 1 ]]
check "its reference file is asked for once" $? 0 "$work/second" "arrived www.second.example /w3c/p3p.xml"
no_asan "a page that leads to another site" "$work/errors"
finish
