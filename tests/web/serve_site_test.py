"""tools/serve_site.py as a browser meets it: a real server on a free port."""
import gzip
import http.client
import os
import socket
import subprocess
import sys
import tempfile
import unittest

SERVER = os.path.join(os.path.dirname(__file__), '..', '..', 'tools', 'serve_site.py')
PAGE = b'<!DOCTYPE html><p>' + b'laama ' * 200


class Server:
    """The server on a free port, serving a folder with one page."""

    def __init__(self, *options):
        self.folder = tempfile.TemporaryDirectory()
        with open(os.path.join(self.folder.name, 'index.html'), 'wb') as file:
            file.write(PAGE)
        self.process = subprocess.Popen([sys.executable, SERVER, self.folder.name, '0', *options],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        for line in self.process.stdout:
            if line.startswith('Serving'):
                self.port = int(line.split('localhost:')[1].split('/')[0])
                break

    def close(self):
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()
        self.folder.cleanup()


def ipv6_loopback():
    try:
        with socket.socket(socket.AF_INET6) as probe:
            probe.bind(('::1', 0))
        return True
    except OSError:
        return False


class ServeSiteTest(unittest.TestCase):
    def setUp(self):
        self.server = Server()
        self.addCleanup(self.server.close)

    def get(self, connection, accept_encoding):
        headers = {} if accept_encoding is None else {'Accept-Encoding': accept_encoding}
        connection.request('GET', '/index.html', headers=headers)
        response = connection.getresponse()
        return response, response.read()

    def test_gzip_comes_only_where_the_header_lets_it(self):
        cases = [
            ('gzip', True), ('gzip, deflate, br', True), ('br;q=1.0, gzip;q=0.8', True), ('*', True),
            ('GZip;Q=0.5', True), ('x-gzip', True), (None, False), ('identity', False), ('br', False),
            ('gzip;q=0', False), ('gzip;q=0.000', False), ('*;q=0', False), ('gzip;q=0, *;q=1', False),
        ]
        connection = http.client.HTTPConnection('127.0.0.1', self.server.port, timeout=10)
        self.addCleanup(connection.close)
        for accept_encoding, compressed in cases:
            with self.subTest(accept_encoding=accept_encoding):
                response, body = self.get(connection, accept_encoding)
                self.assertEqual(response.status, 200)
                self.assertEqual(response.getheader('Content-Encoding') == 'gzip', compressed)
                self.assertEqual(gzip.decompress(body) if compressed else body, PAGE)

    def test_one_connection_carries_request_after_request(self):
        connection = http.client.HTTPConnection('127.0.0.1', self.server.port, timeout=10)
        self.addCleanup(connection.close)
        connection.connect()
        first = connection.sock
        for path in ['/index.html', '/missing.js', '/', '/index.html']:
            with self.subTest(path=path):
                connection.request('GET', path, headers={'Accept-Encoding': 'gzip'})
                response = connection.getresponse()
                response.read()
                self.assertEqual(response.version, 11)
                self.assertFalse(response.will_close)
                self.assertIs(connection.sock, first)


class PublicServeSiteTest(unittest.TestCase):
    @unittest.skipUnless(ipv6_loopback(), 'this machine has no IPv6 loopback')
    def test_public_serves_ipv6_and_ipv4(self):
        server = Server('--public')
        self.addCleanup(server.close)
        for host in ['::1', '127.0.0.1']:
            with self.subTest(host=host):
                connection = http.client.HTTPConnection(host, server.port, timeout=10)
                self.addCleanup(connection.close)
                connection.request('GET', '/index.html')
                response = connection.getresponse()
                self.assertEqual((response.status, response.read()), (200, PAGE))

    def test_without_public_only_this_machine_is_served(self):
        server = Server()
        self.addCleanup(server.close)
        with socket.socket() as probe:
            probe.settimeout(10)
            probe.connect(('127.0.0.1', server.port))
        if ipv6_loopback():
            with socket.socket(socket.AF_INET6) as probe, self.assertRaises(ConnectionRefusedError):
                probe.connect(('::1', server.port))


if __name__ == '__main__':
    unittest.main()
