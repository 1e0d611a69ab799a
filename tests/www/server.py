#!/usr/bin/env python3
"""Loopback fixture server for the page tests.

Serves the files beside this script on 127.0.0.1 (another loopback address with --host, or an
address of one of this machine's own interfaces for tests that check nothing reaches it; an
ephemeral port unless --port is given),
prints {"port": N} as its first line on standard output, and appends one JSON line per request
({"method", "path"}) to the --log file. Exits when its standard input closes, so a test that
dies leaves no server behind.

Special paths:
  /slow/<ms>/...   answers {"ok": true} after <ms> milliseconds (at most 30 s)
  /hold-first/<ms>/<key>  a small page; the first request for each <key> is answered only
                   after <ms> milliseconds (at most 60 s), as a load the engine never sent
  /beacon/...      answers 204, like an analytics collector
  /status/<code>/... answers with that HTTP status (400 to 599) and a small HTML body
  /answer/<code>   answers that status (200 to 599) with a small page of words
  /redirect/<code>?to=<URL>  answers that status with Location <URL> (without "to": its own
                   address, an endless loop) and a page of words
  /endless         a page whose body never ends
  /utf8/<n>        a page of exactly <n> bytes of UTF-8 (at most 16 MiB)
  /latin1          a page in Latin-1 with a byte above 0x7F
  /seen/<ms>?path=<prefix>  answers {"seen": true} once a request whose path starts with <prefix>
                   has been served, or {"seen": false} after <ms> milliseconds (at most 30 s)
  /auth/basic/<user>/<password>  asks for HTTP Basic sign-in until those credentials come, then
                   answers a small page
  /download/<name> an attachment named <name> of 4096 bytes (download_body(<name>))
  /attachment/<kind>  a short attachment (Content-Disposition: Attachment) of the kind zip, txt
                   or html
  /cut/<n>         announces <n> bytes of an attachment and sends 100 of them
  /once/<key>/<file>  serves <file> (a path under this folder) the first time, and holds every
                   later request for the same address open without an answer (up to 60 s)
  /cors/<file>     the file beside this script, open to every origin (Access-Control-Allow-Origin)

QA evidence runs (tests/qa): /qa/ holds the fixture site; with --qa-site-missing the site page
/qa/site/ answers 404, so that a run falls back to the ruler page.
"""
import base64
import argparse
import json
import os
import socket
import sys
import threading
import time
import urllib.parse
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

ROOT = os.path.dirname(os.path.abspath(__file__))


# /attachment/<kind>: a short attachment of that type (text/plain is one the engine can show).
ATTACHMENT_TYPES = {"zip": "application/zip", "txt": "text/plain; charset=utf-8", "html": "text/html; charset=utf-8"}


def download_body(name):
    """The bytes /download/<name> serves: 4096 bytes that depend on the name."""
    seed = name.encode()
    return bytes((seed[i % len(seed)] + i) % 256 for i in range(4096))


class Handler(SimpleHTTPRequestHandler):
    log_lock = threading.Lock()
    log_path = None
    served = []
    served_changed = threading.Condition()

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=ROOT, **kwargs)

    def record(self):
        with Handler.served_changed:
            Handler.served.append(self.path)
            if Handler.log_path:
                line = json.dumps({"method": self.command, "path": self.path}, sort_keys=True)
                with Handler.log_lock, open(Handler.log_path, "a", encoding="utf-8") as log:
                    log.write(line + "\n")
            Handler.served_changed.notify_all()

    @staticmethod
    def served_paths():
        """The paths served so far: the log's, when there is one (a test may have emptied it)."""
        if not Handler.log_path:
            return Handler.served
        paths = []
        with Handler.log_lock:
            try:
                with open(Handler.log_path, encoding="utf-8") as log:
                    for line in log:
                        try:
                            paths.append(json.loads(line)["path"])
                        except (ValueError, KeyError, TypeError):
                            pass
            except OSError:
                pass
        return paths

    def wait_for_request(self, delay):
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        prefix = query.get("path", [""])[0]
        deadline = time.monotonic() + delay / 1000.0
        with Handler.served_changed:
            while True:
                seen = bool(prefix) and any(path.startswith(prefix) for path in Handler.served_paths())
                left = deadline - time.monotonic()
                if seen or left <= 0:
                    break
                Handler.served_changed.wait(left)
        self.answer(200, json.dumps({"seen": seen}).encode())

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def answer(self, status, body=b"", content_type="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body and self.command != "HEAD":
            self.wfile.write(body)

    once_served = set()
    once_lock = threading.Lock()

    def serve_once(self, path):
        """The file after /once/<key>/ the first time; later requests are held without an answer."""
        with Handler.once_lock:
            first = path not in Handler.once_served
            Handler.once_served.add(path)
        if first:
            file = "/".join(path.split("/")[3:])
            self.path = "/" + file
            return False
        self.close_connection = True
        time.sleep(60)
        return True

    # MARK: QA evidence fixture site (tests/qa)
    qa_site_missing = False

    def route_qa(self, path):
        if Handler.qa_site_missing and path.startswith("/qa/site/"):
            self.answer(404, b"<!doctype html><title>404</title><p>No site here</p>", "text/html; charset=utf-8")
            return True
        return False

    # MARK: Page tests

    # A load held once: the first request for a key waits, later ones are answered at once.
    held_keys = set()
    held_lock = threading.Lock()

    def route(self):
        self.record()
        path = self.path.split("?", 1)[0]
        if path.startswith("/once/"):
            return self.serve_once(path)
        if self.route_qa(path):
            return True
        if path.startswith("/hold-first/"):
            parts = path.split("/")
            try:
                delay = min(60000, max(0, int(parts[2])))
            except (IndexError, ValueError):
                delay = 0
            key = "/".join(parts[3:])
            with Handler.held_lock:
                first = key not in Handler.held_keys
                Handler.held_keys.add(key)
            if first:
                time.sleep(delay / 1000.0)
            self.answer(200, b"<!doctype html><title>held</title><p>held once</p>", "text/html")
            return True
        if path.startswith("/slow/"):
            parts = path.split("/")
            try:
                delay = min(30000, max(0, int(parts[2])))
            except (IndexError, ValueError):
                delay = 0
            time.sleep(delay / 1000.0)
            self.answer(200, b'{"ok":true}')
            return True
        if path.startswith("/seen/"):
            parts = path.split("/")
            try:
                delay = min(30000, max(0, int(parts[2])))
            except (IndexError, ValueError):
                delay = 0
            self.wait_for_request(delay)
            return True
        if path.startswith("/beacon/"):
            self.answer(204)
            return True
        if path.startswith("/status/"):
            parts = path.split("/")
            try:
                status = int(parts[2])
            except (IndexError, ValueError):
                status = 500
            if status < 400 or status > 599:
                status = 500
            body = ("<!doctype html><title>%d</title><p id=\"status\">status %d</p>" % (status, status)).encode()
            self.answer(status, body, "text/html; charset=utf-8")
            return True
        return self.route_pages(path)

    def route_pages(self, path):
        html = "text/html; charset=utf-8"
        parts = path.split("/")
        code = int(parts[2]) if len(parts) > 2 and parts[2].isdigit() else 0
        if path.startswith("/answer/") and 200 <= code <= 599:
            self.answer(code, b"<p>Status answer words: orchid pepper quartz</p>", html)
            return True
        if path.startswith("/redirect/") and 300 <= code <= 399:
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
            body = b"<p>Redirect notice: walnut yarrow zephyr</p>"
            self.send_response(code)
            self.send_header("Location", query.get("to", [self.path])[0])
            self.send_header("Content-Type", html)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return True
        if path == "/endless":
            self.send_response(200)
            self.send_header("Content-Type", html)
            self.end_headers()
            self.close_connection = True
            chunk = ("<p>" + "endless flowing words " * 3000 + "</p>\n").encode()
            try:
                while True:
                    self.wfile.write(chunk)
            except (BrokenPipeError, ConnectionResetError):
                pass
            return True
        if path.startswith("/utf8/") and parts[2].isdigit():
            size = min(code, 16 << 20)
            head = "<p>Sized marker words: amber basil cedar</p>".encode()
            filler = "\u00e9 ".encode()
            count = max(0, size - len(head)) // len(filler)
            body = (head + filler * count)[:size]
            body += b" " * (size - len(body))
            self.answer(200, body, html)
            return True
        if path.startswith("/auth/basic/") and len(parts) >= 5:
            expected = base64.b64encode(("%s:%s" % (parts[3], parts[4])).encode()).decode()
            if self.headers.get("Authorization") == "Basic " + expected:
                self.answer(200, b"<!doctype html><title>in</title><p id=signed>Signed in words: lilac mango</p>", html)
            else:
                body = b"<p>Sign-in required</p>"
                self.send_response(401)
                self.send_header("WWW-Authenticate", 'Basic realm="fixture %s"' % parts[3])
                self.send_header("Content-Type", html)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
            return True
        if path.startswith("/download/") and len(parts) >= 3 and parts[2]:
            body = download_body(parts[2])
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Disposition", 'attachment; filename="%s"' % parts[2])
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)
            return True
        if path.startswith("/attachment/") and parts[2] in ATTACHMENT_TYPES:
            body = b"Attachment words: walnut harbour\n"
            self.send_response(200)
            self.send_header("Content-Type", ATTACHMENT_TYPES[parts[2]])
            self.send_header("Content-Disposition", 'Attachment; filename="words.%s"' % parts[2])
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)
            return True
        if path.startswith("/cut/") and code > 100:
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Disposition", 'attachment; filename="cut.bin"')
            self.send_header("Content-Length", str(code))
            self.end_headers()
            self.close_connection = True
            if self.command != "HEAD":
                self.wfile.write(b"x" * 100)
                self.wfile.flush()
            return True
        if path.startswith("/cors/") and len(parts) == 3 and parts[2] and not parts[2].startswith("."):
            name = os.path.join(ROOT, parts[2])
            if not os.path.isfile(name):
                self.answer(404, b"", html)
                return True
            with open(name, "rb") as served:
                body = served.read()
            types = {".css": "text/css", ".html": "text/html; charset=utf-8", ".js": "text/javascript"}
            self.send_response(200)
            self.send_header("Content-Type", types.get(os.path.splitext(name)[1], "application/octet-stream"))
            self.send_header("Access-Control-Allow-Origin", "*")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)
            return True
        if path == "/latin1":
            self.answer(200, "<p>Caf\u00e9 latin words: amber basil cedar</p>".encode("latin-1"),
                        "text/html; charset=iso-8859-1")
            return True
        return False

    def do_GET(self):
        if not self.route():
            super().do_GET()

    def do_HEAD(self):
        if not self.route():
            super().do_HEAD()

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(min(length, 1 << 20))
        if not self.route():
            self.answer(200, b'{"ok":true}')

    def log_message(self, format, *args):
        pass


def is_own_address(host):
    """Whether host is an IPv4 address of this machine: a route to an own address leaves from
    that same address (no packet is sent to find out)."""
    try:
        probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    except OSError:
        return False
    try:
        probe.connect((host, 9))
        return probe.getsockname()[0] == host
    except OSError:
        return False
    finally:
        probe.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--log")
    parser.add_argument("--qa-site-missing", action="store_true", help="/qa/site/ answers 404")
    options = parser.parse_args()
    Handler.log_path = options.log
    Handler.qa_site_missing = options.qa_site_missing
    if not options.host.startswith("127.") and not is_own_address(options.host):
        parser.error("--host must be a loopback address or an address of this machine")
    server = ThreadingHTTPServer((options.host, options.port), Handler)
    server.daemon_threads = True
    print(json.dumps({"port": server.server_address[1]}), flush=True)

    def watch_stdin():
        try:
            while sys.stdin.buffer.read(4096):
                pass
        except Exception:
            pass
        server.shutdown()

    threading.Thread(target=watch_stdin, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
