#!/usr/bin/env python3
"""A local stand-in for an Overpass API server: answers POST <mode>/api/interpreter from fixture files.

Usage: overpass_server.py FIXTURE_FOLDER LOG_FILE [CERTIFICATE]: with a certificate (PEM, key included)
it speaks HTTPS. Prints the port it listens on, then serves until
killed. Each request is appended to LOG_FILE as one JSON line (path, User-Agent, Accept-Encoding,
the query). The path's first part is the mode:
  /ok/NAME/...            NAME from the fixture folder, gzip-encoded when the client accepts gzip
  /busy/SECONDS/NAME/...  429 with Retry-After: SECONDS at the first request of this path, then as ok
  /gateway/SECONDS/...    504 with Retry-After: SECONDS, every time
  /status/CODE/...        that status, a short HTML page
  /truncated/NAME/...     Content-Length of the whole file, half of it sent, the connection closed
  /silent/...             the request read, then nothing until the client goes away
  /huge/MEGABYTES/...     200 without Content-Length, that many MB of XML streamed, never stored
  /held/NAME/...          Content-Length of the whole file, half of it sent, the rest once LOG_FILE.release exists
  /bigheader/...          200 with a header of 200 KiB
  /http09/...             a line of bytes without a status line, then the connection closed
  /redirect/TARGET...     307 to the rest of the path (/redirect/ok/NAME/api/interpreter)
  /redirect-to/URL        307 to URL, percent-decoded (file:///etc/passwd)
"""
import gzip
import json
import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

FIXTURES = sys.argv[1]
LOG = sys.argv[2]
seen = {}
lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def fixture(self, name):
        with open(os.path.join(FIXTURES, os.path.basename(name)), "rb") as f:
            return f.read()

    def answer(self, status, body, content_type="application/osm3s+xml", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for key, value in headers:
            self.send_header(key, value)
        if status == 200 and "gzip" in self.headers.get("Accept-Encoding", ""):
            body = gzip.compress(body)
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        form = urllib.parse.parse_qs(self.rfile.read(length).decode("utf-8"))
        with lock:
            count = seen.get(self.path, 0) + 1
            seen[self.path] = count
            with open(LOG, "a") as log:
                log.write(json.dumps({"path": self.path, "agent": self.headers.get("User-Agent", ""),
                                      "encoding": self.headers.get("Accept-Encoding", ""),
                                      "type": self.headers.get("Content-Type", ""),
                                      "query": form.get("data", [""])[0]}) + "\n")
        parts = self.path.strip("/").split("/")
        mode = parts[0]
        if mode == "ok":
            self.answer(200, self.fixture(parts[1]))
        elif mode == "busy":
            if count == 1:
                self.answer(429, b"<html>Too many requests</html>", "text/html", [("Retry-After", parts[1])])
            else:
                self.answer(200, self.fixture(parts[2]))
        elif mode == "gateway":
            self.answer(504, b"<html>Gateway timeout</html>", "text/html", [("Retry-After", parts[1])])
        elif mode == "status":
            self.answer(int(parts[1]), b"<html>Error</html>", "text/html")
        elif mode == "truncated":
            body = self.fixture(parts[1])
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
        elif mode == "held":
            body = self.fixture(parts[1])
            self.send_response(200)
            self.send_header("Content-Type", "application/osm3s+xml")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            while not os.path.exists(LOG + ".release"):
                time.sleep(0.02)
            try:
                self.wfile.write(body[len(body) // 2 :])
            except (BrokenPipeError, ConnectionResetError):
                pass
        elif mode == "silent":
            self.close_connection = True
            self.connection.settimeout(None)
            while self.connection.recv(4096):
                pass
        elif mode == "huge":
            self.send_response(200)
            self.send_header("Content-Type", "application/osm3s+xml")
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            chunk = b'<?xml version="1.0"?>\n<osm version="0.6">\n' + b"  <node id=\"1\" lat=\"44.5\" lon=\"11.3\"/>\n" * 26000
            try:
                for _ in range(int(parts[1])):
                    self.wfile.write(chunk[: 1 << 20].ljust(1 << 20, b" "))
            except (BrokenPipeError, ConnectionResetError):
                pass
        elif mode == "bigheader":
            self.send_response(200)
            self.send_header("X-Filler", "x" * (200 * 1024))
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif mode == "http09":
            self.close_connection = True
            self.wfile.write(b"garbage that is not HTTP\r\n")
            self.wfile.flush()
        elif mode == "redirect":
            self.answer(307, b"", "text/html", [("Location", "/" + "/".join(parts[1:]))])
        elif mode == "redirect-to":
            self.answer(307, b"", "text/html", [("Location", urllib.parse.unquote(parts[1]))])
        else:
            self.answer(404, b"<html>Not found</html>", "text/html")


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if len(sys.argv) > 3:
    import ssl
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
