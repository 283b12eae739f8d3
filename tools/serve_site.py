#!/usr/bin/env python3
"""Serves the browser site to try it: compressed when the browser takes gzip,
with the types browsers insist on (application/wasm), addresses as long as
a browser makes them (a key script in keys=), and connections kept open
between requests (HTTP/1.1)."""
import argparse
import gzip
import http.server
import os
import socket
import sys
from http import HTTPStatus

# Browsers cut addresses at 2 MiB; a key script of 1 MiB, URL-encoded, fits.
MAX_REQUEST_LINE = 4 << 20
COMPRESSED_TYPES = ('.html', '.js', '.wasm')


def takes_gzip(accept_encoding):
    """Whether an Accept-Encoding header lets gzip come: named, or by *, with
    a quality above 0 (RFC 9110, 12.5.3)."""
    qualities = {}
    for item in accept_encoding.split(','):
        name, *parameters = [part.strip() for part in item.split(';')]
        if not name:
            continue
        quality = 1.0
        for parameter in parameters:
            key, _, value = parameter.partition('=')
            if key.strip().lower() == 'q':
                try:
                    quality = float(value)
                except ValueError:
                    quality = 0.0
        qualities[name.lower()] = quality
    if 'gzip' in qualities:
        return qualities['gzip'] > 0
    if 'x-gzip' in qualities:
        return qualities['x-gzip'] > 0
    return qualities.get('*', 0) > 0


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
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
            self.close_connection = True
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

    def send_error(self, code, message=None, explain=None):
        # A file that is not there leaves the connection open for the next
        # request; a broken request closes it, as the base class does.
        if code != HTTPStatus.NOT_FOUND:
            super().send_error(code, message, explain)
            return
        body = b'Not found\n'
        self.send_response(code)
        self.send_header('Content-Type', 'text/plain; charset=utf-8')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        if self.command != 'HEAD':
            self.wfile.write(body)

    def log_message(self, format, *args):
        # A long key script would fill the terminal: the line is cut.
        line = format % args
        sys.stderr.write(f'{self.address_string()} {line[:200]}{"..." if len(line) > 200 else ""}\n')

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, 'index.html')
        compressed = takes_gzip(self.headers.get('Accept-Encoding', ''))
        if not compressed or not path.endswith(COMPRESSED_TYPES) or not os.path.isfile(path):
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


class DualStackServer(http.server.ThreadingHTTPServer):
    """Every address of the machine, IPv6 and IPv4 on one socket."""
    address_family = socket.AF_INET6

    def server_bind(self):
        self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        super().server_bind()


def make_server(public, port, handler):
    if not public:
        return http.server.ThreadingHTTPServer(('127.0.0.1', port), handler)
    try:
        return DualStackServer(('::', port), handler)
    except OSError:
        # A machine without IPv6 has its IPv4 addresses still.
        return http.server.ThreadingHTTPServer(('', port), handler)


def main():
    parser = argparse.ArgumentParser(description='Serve the browser site.')
    parser.add_argument('directory')
    parser.add_argument('port', nargs='?', type=int, default=8000, help='0 takes a free one')
    parser.add_argument('--public', action='store_true', help='listen on every address (IPv6 and IPv4), not only this machine')
    options = parser.parse_args()
    handler = lambda *args: SiteHandler(*args, directory=options.directory)
    server = make_server(options.public, options.port, handler)
    port = server.server_address[1]
    if options.public:
        print(f'Warning: serving on every address of this machine, port {port}: anyone who can reach it can open the site.')
    print(f'Serving {options.directory} on http://localhost:{port}/ (Ctrl-C stops)', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        return 0
    return 0


if __name__ == '__main__':
    sys.exit(main())
