#!/usr/bin/env python3
"""A small HTTP server standing in for the exchange's address, for imq-import's catch-up tests
and benchmark. It serves the files of a folder on a free loopback port, which it prints as the
first line of standard output ("port N"), until it is killed.

  archive_server.py FOLDER

GET /NAME answers the file FOLDER/NAME (Content-Type application/zip), or 404 when there is
none. FOLDER/rules.json, read again at every request, changes the answers for some names:

  {"NAME": {"status": [503, 503],   # the first requests of NAME get these statuses, in order
                                    # (counted since NAME's rule last changed)
            "delay": 5,             # seconds to wait before answering
            "cut": 1000,            # bytes of the body sent before the connection is closed
                                    # (Content-Length says the whole file)
            "type": "text/html",    # the Content-Type
            "redirect": "file:///etc/passwd"}}   # a 302 to this address

Every request's path is appended to FOLDER/requests.log, one line each.
"""
import http.server
import json
import os
import socketserver
import sys
import threading
import time

FOLDER = sys.argv[1]
SEEN = {}
LOCK = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        name = self.path.lstrip("/").split("?")[0]
        try:
            with open(os.path.join(FOLDER, "rules.json")) as f:
                rule = json.load(f).get(name, {})
        except FileNotFoundError:
            rule = {}
        with LOCK:
            # The statuses count the requests since the name's rule last changed.
            key = (name, json.dumps(rule, sort_keys=True))
            count = SEEN.get(key, 0)
            SEEN[key] = count + 1
            with open(os.path.join(FOLDER, "requests.log"), "a") as log:
                log.write(self.path + "\n")
        time.sleep(rule.get("delay", 0))
        statuses = rule.get("status", [])
        if count < len(statuses):
            self.send_error(statuses[count])
            return
        if "redirect" in rule:
            self.send_response(302)
            self.send_header("Location", rule["redirect"])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        path = os.path.join(FOLDER, os.path.basename(name))
        if not name or not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", rule.get("type", "application/zip"))
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body[: rule.get("cut", len(body))])
        self.wfile.flush()
        if "cut" in rule:
            self.close_connection = True


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that gave up (a timeout, a stop) while its answer was written


server = Server(("127.0.0.1", 0), Handler)
print("port", server.server_address[1], flush=True)
server.serve_forever()
