#!/usr/bin/env python3
"""A release feed on 127.0.0.1 for the program tests: serves a folder, and
under /stall/ accepts the request and never answers. Prints its port."""
import functools
import http.server
import sys
import threading
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        if self.path.startswith("/stall/"):
            time.sleep(120)
            return
        super().do_GET()

    def log_message(self, *args):
        pass


def main():
    folder = sys.argv[1]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    # Ends with its standard input (the test closes it) or after ten minutes.
    try:
        sys.stdin.read()
    except Exception:
        time.sleep(600)


if __name__ == "__main__":
    main()
