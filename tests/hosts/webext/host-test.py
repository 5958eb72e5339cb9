#!/usr/bin/env python3
"""pellucin-host over pipes, as the browser talks to it.

A table of bad messages, each answered by an error or ended by a clean exit,
never by a crash; then each page of the demo web reported as a browser would
report it (what it loaded, the frames' elements, the P3P headers, the
cookies without values), the host's fetches answered by this test from the
demo web, and the verdict compared with `pellucin check --json`'s. The host
runs under strace, which must see no internet socket.

Usage: host-test.py PELLUCIN_HOST PELLUCIN
"""
import html.parser
import http.client
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import base64

HOST, PELLUCIN = sys.argv[1], sys.argv[2]
ORIGIN = "chrome-extension://hifpkbjchoockobjmdmfcaiimiaoclkc/"
SANITIZER_FAULT = 86
failures = []
work = tempfile.mkdtemp()
environment = dict(os.environ, XDG_CONFIG_HOME=f"{work}/config", XDG_DATA_HOME=f"{work}/data", XDG_CACHE_HOME=f"{work}/cache",
                   ASAN_OPTIONS="exitcode=86", UBSAN_OPTIONS="exitcode=86:print_stacktrace=1")


def fail(message):
    failures.append(message)
    print("FAIL:", message)


def frame(payload):
    return struct.pack("=I", len(payload)) + payload


def message(value):
    return frame(json.dumps(value).encode())


def read_messages(data):
    replies = []
    while len(data) >= 4:
        (length,) = struct.unpack("=I", data[:4])
        replies.append(json.loads(data[4:4 + length]))
        data = data[4 + length:]
    return replies


def run_host(stdin_bytes, argv=(ORIGIN,)):
    process = subprocess.run([HOST, *argv], input=stdin_bytes, capture_output=True, env=environment, timeout=120)
    return process.returncode, read_messages(process.stdout), process.stderr.decode(errors="replace")


def bad_messages():
    level = message({"id": 7, "type": "level"})
    cases = [
        # name, input, exit status, the errors expected before the level's answer
        ("too long", struct.pack("=I", 64 * 1024 * 1024 + 1) + b" " * (64 * 1024 * 1024 + 1) + level, 0, 1),
        ("not JSON", frame(b"{nope") + level, 0, 1),
        ("not an object", frame(b"[1,2]") + level, 0, 1),
        ("deep nesting", frame(b"[" * 100000 + b"]" * 100000) + level, 0, 1),
        ("unknown type", message({"id": 3, "type": "frobnicate"}) + level, 0, 1),
        ("no id", message({"type": "check", "url": "http://a.example/"}) + level, 0, 1),
        ("not a page", message({"id": 4, "type": "check", "url": "file:///etc/passwd", "location": "file:///etc/passwd"}) + level, 0, 1),
        ("a frame's parent after it", message({"id": 5, "type": "check", "url": "http://a.example/", "location": "http://a.example/",
                                               "frames": [{"url": "http://a.example/"}, {"url": "http://b.example/", "parent": 1}]}) + level, 0, 1),
        ("an answer to no fetch", message({"type": "fetched", "fetch": 99, "status": 200}) + level, 0, 1),
        ("a form to no web URL", message({"id": 6, "type": "form", "url": "javascript:void(0)", "method": "post"}) + level, 0, 1),
        ("a form without a method", message({"id": 6, "type": "form", "url": "http://a.example/"}) + level, 0, 1),
        ("an answer to no form", message({"id": 6, "type": "formAnswer", "form": 1, "answer": "continue"}) + level, 0, 1),
        ("an answer neither yes nor no", message({"id": 6, "type": "formAnswer", "form": 1, "answer": "maybe"}) + level, 0, 1),
        ("invalid UTF-8", frame(b'{"id":1,"type":"\xff"}') + level, 0, 1),
        ("2 GB length prefix", struct.pack("=I", 2 * 1024 * 1024 * 1024), 1, 0),
        ("EOF mid-message", struct.pack("=I", 100) + b'{"id":1', 1, 0),
        ("EOF mid-prefix", b"\x10\x00", 1, 0),
        ("nothing", b"", 0, 0),
    ]
    for name, data, status, errors in cases:
        code, replies, stderr = run_host(data)
        if code == SANITIZER_FAULT or code < 0 or "Sanitizer" in stderr or "runtime error" in stderr:
            fail(f"{name}: the host crashed ({code}): {stderr[-2000:]}")
            continue
        if code != status:
            fail(f"{name}: exit status {code}, expected {status}: {stderr[-500:]}")
        got = [reply for reply in replies if "error" in reply]
        if len(got) != errors:
            fail(f"{name}: {len(got)} error answers, expected {errors}: {replies}")
        if errors and not any(reply.get("id") == 7 and reply.get("result", {}).get("level") == "medium" for reply in replies):
            fail(f"{name}: the host did not go on to answer the next request: {replies}")
    code, replies, stderr = run_host(b"", argv=("chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/",))
    if code != 2 or replies:
        fail(f"another extension's origin: exit {code}, answers {replies}")


def switched_off_forms():
    """A form is judged only while the system is on: off, it goes at once."""
    settings = f"{work}/config/corvane-pellucin/settings"
    form = message({"id": 8, "type": "form", "url": "http://a.example/signup", "method": "post"})
    for enabled in (0, 1):
        os.makedirs(os.path.dirname(settings), exist_ok=True)
        with open(settings, "w") as file:
            file.write(f"enabled={enabled}\n")
        code, replies, stderr = run_host(form)
        sent = any(reply.get("id") == 8 and reply.get("result", {}).get("send") is True for reply in replies)
        if code != 0 or sent != (enabled == 0):
            fail(f"a form with the system {'on' if enabled else 'off'}: exit {code}, answers {replies}: {stderr[-300:]}")
    os.remove(settings)


class DemoWeb:
    def __init__(self):
        self.process = subprocess.Popen([PELLUCIN, "demo", "--serve", "--data-dir", f"{work}/web"], stdout=subprocess.PIPE, text=True, env=environment)
        self.pages, self.resolve = [], {}
        for line in self.process.stdout:
            match = re.match(r"  (http://\S+)  \((.*)\)$", line)
            if match:
                self.pages.append((match.group(1), match.group(2)))
            if line.startswith("Visit them"):
                self.options = line.split(":", 1)[1].split()
                for entry in self.options[1::2]:
                    host, port, address = entry.split(":")
                    self.resolve[(host, int(port))] = address
                break

    def get(self, url, redirects=5):
        """Status, final URL, headers, body, as fetch() with redirects followed."""
        for _ in range(redirects + 1):
            parts = urllib.parse.urlsplit(url)
            address = self.resolve.get((parts.hostname, parts.port))
            if address is None:
                raise OSError(f"{parts.hostname} is not served here")
            connection = http.client.HTTPConnection(address, parts.port, timeout=20)
            connection.request("GET", parts.path + (f"?{parts.query}" if parts.query else ""), headers={"Host": parts.netloc})
            response = connection.getresponse()
            body = response.read()
            headers = response.getheaders()
            connection.close()
            if response.status in (301, 302, 303, 307, 308) and response.getheader("Location"):
                url = urllib.parse.urljoin(url, response.getheader("Location"))
                continue
            return response.status, url, headers, body
        raise OSError("too many redirects")


class Elements(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.elements = []

    def handle_starttag(self, tag, attributes):
        self.elements.append({"tag": tag.upper(), "attributes": {name: value or "" for name, value in attributes}})


def report(web, url):
    """What the extension reports of a page: the frames it shows, walked."""
    status, location, headers, body = web.get(url)
    frames, cookies = [], []

    def walk(frame_url, frame_body, frame_headers, parent):
        parser = Elements()
        parser.feed(frame_body.decode("utf-8", "replace"))
        index = len(frames)
        frames.append({"url": frame_url, "parent": parent, "elements": parser.elements})
        for name, value in frame_headers:
            if name.lower() == "set-cookie":
                cookies.append({"url": frame_url, "header": re.sub(r"^([^=;]*)=[^;]*", r"\1=", value)})
        for element in parser.elements:
            source = element["attributes"].get("src") if element["tag"] in ("IFRAME", "FRAME") else None
            if source:
                child = urllib.parse.urljoin(frame_url, source)
                try:
                    _, child_location, child_headers, child_body = web.get(child)
                    walk(child_location, child_body, child_headers, index)
                except OSError:
                    frames.append({"url": child, "parent": index, "elements": []})

    walk(location, body, headers, -1)
    p3p = [value for name, value in headers if name.lower() == "p3p"]
    return {"type": "check", "url": url, "location": location, "p3p": p3p, "frames": frames, "cookies": cookies}


class HostPipe:
    """The host as the browser runs it, its fetches answered from the demo web."""

    def __init__(self, web, trace):
        self.web = web
        self.process = subprocess.Popen(["strace", "-f", "-qq", "-e", "trace=socket,connect", "-o", trace, HOST, ORIGIN],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        # LeakSanitizer cannot run under ptrace.
                                        env=dict(environment, ASAN_OPTIONS="exitcode=86:detect_leaks=0"))
        self.answers, self.lock, self.fetches = {}, threading.Condition(), 0
        self.writing = threading.Lock()
        threading.Thread(target=self.read, daemon=True).start()

    def send(self, value):
        with self.writing:
            self.process.stdin.write(message(value))
            self.process.stdin.flush()

    def read(self):
        while True:
            prefix = self.process.stdout.read(4)
            if len(prefix) < 4:
                return
            (length,) = struct.unpack("=I", prefix)
            value = json.loads(self.process.stdout.read(length))
            if value.get("type") == "fetch":
                threading.Thread(target=self.fetch, args=(value,), daemon=True).start()
            elif value.get("type") == "abort":
                pass
            else:
                with self.lock:
                    self.answers[value.get("id")] = value
                    self.lock.notify_all()

    def fetch(self, request):
        with self.lock:
            self.fetches += 1
        try:
            status, location, headers, body = self.web.get(request["url"])
            names = {name.lower(): value for name, value in headers}
            limit = request["maxBody"]
            answer = {"type": "fetched", "fetch": request["fetch"], "status": status, "location": location,
                      "headers": f"HTTP/1.1 {status}\r\n" + "".join(f"{n}: {v}\r\n" for n, v in headers if n.lower() != "set-cookie"),
                      "p3p": names.get("p3p"), "contentType": names.get("content-type"),
                      "body64": base64.b64encode(body[:limit] if request["body"] else b"").decode(), "more": len(body) > limit}
        except OSError as error:
            answer = {"type": "fetched", "fetch": request["fetch"], "failure": str(error)}
        self.send(answer)

    def ask(self, id, value):
        self.send(dict(value, id=id))
        return self.wait(id)

    def wait(self, id, seconds=90):
        deadline = time.time() + seconds
        with self.lock:
            while id not in self.answers and time.time() < deadline:
                self.lock.wait(1)
            return self.answers.get(id)

    def close(self):
        self.process.stdin.close()
        return self.process.wait(timeout=60)


def compare_with_cli():
    web = DemoWeb()
    try:
        pages = [url for url, what in web.pages if "stalled" not in url and "never finishes" not in what]
        if len(pages) < 8:
            fail(f"the demo web lists too few pages: {web.pages}")
        trace = f"{work}/strace.txt"
        host = HostPipe(web, trace)
        # Several at once: their answers may come in any order.
        reports = {url: report(web, url) for url in pages}
        for number, url in enumerate(pages):
            host.send(dict(reports[url], id=number, tab=number))
        for number, url in enumerate(pages):
            answer = host.wait(number)
            expected = json.loads(subprocess.run([PELLUCIN, "check", url, "--json", *web.options, "--data-dir", f"{work}/cli"],
                                                 capture_output=True, env=environment, timeout=120).stdout)
            if not answer or "result" not in answer:
                fail(f"{url}: no result: {answer}")
                continue
            result = answer["result"]
            for key in ("url", "location", "verdict", "indicator", "tooltip", "policy", "match", "mismatches", "embedded", "discoveredBy", "cookieBlocked", "cp"):
                if result.get(key) != expected.get(key):
                    fail(f"{url}: {key} is {result.get(key)!r}, pellucin check says {expected.get(key)!r}")
            if [c["name"] for c in result["cookies"]] != [c["name"] for c in expected["cookies"]]:
                fail(f"{url}: cookies {result['cookies']} differ from {expected['cookies']}")
            if set(result) != set(expected):
                fail(f"{url}: keys {sorted(result)} differ from {sorted(expected)}")
        # An answer longer than the browser takes lists fewer embedded items
        # and says how many there were.
        plain = next(url for url in pages if "www.plain.example" in url)
        many = dict(reports[plain], frames=[dict(reports[plain]["frames"][0], elements=[
            {"tag": "IMG", "attributes": {"src": f"/image-{n}.png?{'x' * 400}"}} for n in range(4000)])])
        long = host.ask("long", many)
        items = len((long or {}).get("result", {}).get("embedded", []))
        if not long or long.get("truncated", {}).get("embedded") != 4000 or not 0 < items < 4000 or len(json.dumps(long)) > 1024 * 1024:
            fail(f"a long answer is not cut to fit: {items} items, {str(long)[:300]}")
        menu = host.ask("menu", {"type": "menu", "tab": 0})
        def texts(items):
            return [text for item in items for text in [item["text"].replace("&", "")] + texts(item.get("submenu", []))]
        if "Policy Summary..." not in texts((menu or {}).get("result", {}).get("items") or []):
            fail(f"the menu of a checked tab lacks its items: {menu}")
        changed = host.ask("set", {"type": "level", "set": "high"})
        shown = subprocess.run([PELLUCIN, "prefs"], capture_output=True, text=True, env=environment).stdout
        if (changed or {}).get("result", {}).get("level") != "high" or "Privacy level: high" not in shown:
            fail(f"the level set through the host is not what pellucin prefs shows: {changed} / {shown[:80]}")
        if host.fetches == 0:
            fail("the host fetched nothing through the browser")
        status = host.close()
        if status != 0:
            fail(f"the host ended with {status} when the port closed")
        sockets = [line for line in open(trace) if re.search(r"AF_INET6?\b", line)]
        if sockets:
            fail(f"the host opened internet sockets: {sockets[:5]}")
        print(f"{len(pages)} pages judged alike; {host.fetches} fetches through the browser; no internet socket")
    finally:
        web.process.kill()


try:
    bad_messages()
    switched_off_forms()
    compare_with_cli()
finally:
    shutil.rmtree(work, ignore_errors=True)
print("FAILED" if failures else "passed")
sys.exit(1 if failures else 0)
