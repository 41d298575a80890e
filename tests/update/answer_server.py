#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# An HTTP server on 127.0.0.1 that answers from a table the test rewrites at
# will: answer_server.py ROUTES.json LOG [CERT KEY]. Prints its port, then
# serves until killed. Each route maps a request path to
#   {"status": 200, "body": "text", "length": n, "hang": true}
# where "length" announces a Content-Length other than the body's (the
# connection then closes after the body) and "hang" accepts the request and
# never answers. Unknown paths get 404. Every request line goes to LOG.
import json
import socketserver
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

routes_file, log_file = sys.argv[1], sys.argv[2]
log_lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with log_lock, open(log_file, "a") as log:
            log.write(self.path + "\n")
        with open(routes_file) as f:
            route = json.load(f).get(self.path)
        if route is None:
            route = {"status": 404, "body": "not found"}
        if route.get("hang"):
            threading.Event().wait()
        body = route.get("body", "").encode("latin-1")
        self.send_response(route.get("status", 200))
        self.send_header("Content-Length", str(route.get("length", len(body))))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        self.close_connection = True


class Server(ThreadingHTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
if len(sys.argv) > 4:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[3], sys.argv[4])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
