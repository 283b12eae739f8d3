#!/usr/bin/env python3
"""Serves the browser site to try it: compressed when the browser takes gzip,
with the types browsers insist on (application/wasm), and addresses as long
as a browser makes them (a key script in keys=)."""
import argparse
import gzip
import http.server
import os
import sys
from http import HTTPStatus

# Browsers cut addresses at 2 MiB; a key script of 1 MiB, URL-encoded, fits.
MAX_REQUEST_LINE = 4 << 20
COMPRESSED_TYPES = ('.html', '.js', '.wasm')


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        '.html': 'text/html; charset=utf-8',
        '.js': 'text/javascript; charset=utf-8',
        '.wasm': 'application/wasm',
        '.png': 'image/png',
    }
    # Path and modification time to the gzip bytes: each file is compressed once.
    compressed = {}

    def handle_one_request(self):
        self.raw_requestline = self.rfile.readline(MAX_REQUEST_LINE + 1)
        if len(self.raw_requestline) > MAX_REQUEST_LINE:
            self.requestline = self.request_version = self.command = ''
            self.send_error(HTTPStatus.REQUEST_URI_TOO_LONG)
            return
        if not self.raw_requestline:
            self.close_connection = True
            return
        if not self.parse_request():
            return
        method = getattr(self, 'do_' + self.command, None)
        if method is None:
            self.send_error(HTTPStatus.NOT_IMPLEMENTED)
            return
        method()
        self.wfile.flush()

    def log_message(self, format, *args):
        # A long key script would fill the terminal: the line is cut.
        line = format % args
        sys.stderr.write(f'{self.address_string()} {line[:200]}{"..." if len(line) > 200 else ""}\n')

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, 'index.html')
        takes_gzip = 'gzip' in self.headers.get('Accept-Encoding', '')
        if not takes_gzip or not path.endswith(COMPRESSED_TYPES) or not os.path.isfile(path):
            return super().send_head()
        key = (path, os.stat(path).st_mtime_ns)
        if key not in self.compressed:
            with open(path, 'rb') as file:
                self.compressed[key] = gzip.compress(file.read(), 9)
        body = self.compressed[key]
        self.send_response(HTTPStatus.OK)
        self.send_header('Content-Type', self.guess_type(path))
        self.send_header('Content-Encoding', 'gzip')
        self.send_header('Content-Length', str(len(body)))
        self.send_header('Vary', 'Accept-Encoding')
        self.send_header('Cache-Control', 'no-cache')
        self.end_headers()
        return _Bytes(body)


class _Bytes:
    """The body as send_head's callers read it: a file to copy and close."""

    def __init__(self, body):
        self.body = body

    def read(self, size=-1):
        body, self.body = self.body, b''
        return body

    def close(self):
        pass


def main():
    parser = argparse.ArgumentParser(description='Serve the browser site.')
    parser.add_argument('directory')
    parser.add_argument('port', nargs='?', type=int, default=8000)
    parser.add_argument('--public', action='store_true', help='listen on every address, not only this machine')
    options = parser.parse_args()
    host = '' if options.public else '127.0.0.1'
    handler = lambda *args: SiteHandler(*args, directory=options.directory)
    server = http.server.ThreadingHTTPServer((host, options.port), handler)
    if options.public:
        print(f'Warning: serving on every address of this machine, port {options.port}: anyone who can reach it can open the site.')
    print(f'Serving {options.directory} on http://localhost:{options.port}/ (Ctrl-C stops)')
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        return 0
    return 0


if __name__ == '__main__':
    sys.exit(main())
