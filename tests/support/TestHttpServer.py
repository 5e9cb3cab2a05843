#!/usr/bin/env python3
"""The loopback HTTP server of the tests (started and stopped by tests/support/TestHttpServer.h).

It listens on 127.0.0.1 on a port the system chooses, writes "PORT <n>" as its first line on
standard output, and serves until its standard input closes (the test stops it, or the test process
died) or its lifetime runs out. Every request is logged, before it is answered, as one line in the
log file: the path with its query, then a tab and "Name: value" for each request header, separated
by tabs.

Paths:
  /bytes/<hex>                the bytes written in hex ("610062")
  /pattern/<n>                n bytes of the test pattern: byte i is i % 251
  /chunked/<n>                the same bytes in chunked transfer encoding (no Content-Length)
  /status/<code>              that status with a small HTML page as body
  /redirect/<code>?to=<url>   that redirect status (301, 302, 303, 307, 308) to the URL
  /slow/<n>?chunks=<k>&delay=<ms>
                              n pattern bytes in k chunks, each after a pause of ms milliseconds,
                              cut off when the server stops (n = k = 1048576: one byte at a time, a
                              trickle that never ends within a test)
  /late/<ms>/<hex>            the bytes written in hex, answered after a pause of ms milliseconds
  /stall                      accepts the request and answers nothing
  /stall-body/<n>             headers announcing 2n bytes, n pattern bytes, then nothing
  /wms/<name>?...             a fake WMS server: with request=GetCapabilities (key in any case) the
                              file <name>.xml of the --files folder as text/xml; with request=GetMap
                              the bytes of the file <name>.getmap when there is one, else a PNG of
                              the asked width and height (at most 1024) in a colour taken from the
                              bbox, framed in dark grey, after a pause of delay=<ms> (a key of the
                              fake server, at most 5000); any other request 400
  /mapserv?...                MapServer's mapserv with --mapserv-config (a MapServer configuration
                              file that fixes the map file), run as a FastCGI program for the server's
                              lifetime and asked as CGI asks; only the keys of WMS GetCapabilities and
                              GetMap requests are passed on, others answer 400
  /update.php?<query>         the update server: 200 with the bytes of the file "update-reply" in
                              the --update-folder; when that folder holds "update-never-ends"
                              instead, the headers and then 16 blanks a second, an answer that
                              never ends; else 404
  /update/update.php?<query>  the same
  /update/<path>              the file update-files/<path> of the --update-folder (an update server's
                              folders of update files); 404 for a path with an empty, "." or ".."
                              piece, or a file that is not there
A stall lasts until the server stops (at most --max-stall seconds). Any other path answers 404.
"""

import argparse
import ctypes
import hashlib
import http.server
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import struct
import zlib

# A file name of the --files folder: no separators, no leading point.
FILE_NAME = re.compile(r"^[A-Za-z0-9_-][A-Za-z0-9_.-]*$")

# The query keys that a WMS client sends (compared in lower case); the bridge passes nothing else,
# so no request can name another map file or change the map at run time.
MAPSERV_KEYS = {"service", "version", "request", "layers", "styles", "srs", "crs", "bbox", "width",
                "height", "format", "transparent", "bgcolor", "exceptions"}

PATTERN = bytes(i % 251 for i in range(251))


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def framed_png(width, height, colour):
    """An RGB PNG of one colour with a dark grey frame one pixel wide."""
    frame = b"\x40\x40\x40"
    edge = b"\x00" + frame * width
    inner = b"\x00" + frame + bytes(colour) * (width - 2) + frame if width > 1 else edge
    rows = [edge if y in (0, height - 1) else inner for y in range(height)]
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", zlib.compress(b"".join(rows)))
            + png_chunk(b"IEND", b""))


def pattern(count):
    whole, rest = divmod(count, len(PATTERN))
    return PATTERN * whole + PATTERN[:rest]


class FastCgiProgram:
    """A FastCGI program (MapServer's mapserv) run for the server's lifetime in the given folder:
    started once with a listening Unix socket (in a new folder there, of this user's alone) as its
    standard input, as FastCGI starts a program, it answers the requests one after another, each as a
    CGI run would. Its start-up (loading its libraries, projections and drivers), which a CGI run pays
    for every request and a loaded machine makes slow, is paid once."""

    BEGIN_REQUEST, END_REQUEST, PARAMS, STDIN, STDOUT, STDERR = 1, 3, 4, 5, 6, 7
    RESPONDER = 1
    # The longest one answer may take.
    TIMEOUT = 60

    def __init__(self, program, environment, folder):
        self.socket_folder = tempfile.mkdtemp(prefix="fcgi-", dir=folder)
        self.path = os.path.join(self.socket_folder, "socket")
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            listener.bind(self.path)
            listener.listen(16)
            libc = ctypes.CDLL(None, use_errno=True)
            pr_set_pdeathsig = 1
            # Started on the main thread, whose end is the server's: the program is killed when the
            # server ends, however it ends.
            self.process = subprocess.Popen([program], stdin=listener.fileno(), stdout=subprocess.DEVNULL,
                                            env=environment, cwd=folder,
                                            preexec_fn=lambda: libc.prctl(pr_set_pdeathsig, int(signal.SIGKILL)))
        finally:
            listener.close()

    def stop(self):
        self.process.kill()
        self.process.wait()
        shutil.rmtree(self.socket_folder, ignore_errors=True)

    @staticmethod
    def record(kind, content):
        return struct.pack(">BBHHBx", 1, kind, 1, len(content), 0) + content

    @staticmethod
    def name_value(name, value):
        def length(n):
            return bytes([n]) if n < 128 else struct.pack(">I", n | 0x80000000)
        return length(len(name)) + length(len(value)) + name + value

    def run(self, parameters):
        """The program's CGI output for a request with these parameters; OSError when there is none."""
        if self.process.poll() is not None:
            raise OSError(f"{self.process.args[0]} has ended with status {self.process.returncode}")
        pairs = b"".join(self.name_value(k.encode(), v.encode()) for k, v in parameters.items())
        request = self.record(self.BEGIN_REQUEST, struct.pack(">HB5x", self.RESPONDER, 0))
        for start in range(0, len(pairs), 65535):
            request += self.record(self.PARAMS, pairs[start:start + 65535])
        request += self.record(self.PARAMS, b"") + self.record(self.STDIN, b"")
        output = bytearray()
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
            connection.settimeout(self.TIMEOUT)
            connection.connect(self.path)
            connection.sendall(request)
            with connection.makefile("rb") as answer:
                while True:
                    header = answer.read(8)
                    if len(header) < 8:
                        raise OSError(f"{self.process.args[0]} ended the answer early")
                    _, kind, _, length, padding = struct.unpack(">BBHHBx", header)
                    content = answer.read(length + padding)[:length]
                    if kind == self.STDOUT:
                        output += content
                    elif kind == self.STDERR:
                        sys.stderr.write(content.decode("utf-8", "replace"))
                    elif kind == self.END_REQUEST:
                        return bytes(output)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, log_path, max_stall, files=None, mapserv=None, mapserv_config=None, update_folder=""):
        super().__init__(("127.0.0.1", 0), Handler)
        self.files = files
        self.mapserv_config = mapserv_config
        self.mapserv = None
        if mapserv_config:
            environment = {"MAPSERVER_CONFIG_FILE": mapserv_config, "PATH": "/usr/bin:/bin"}
            self.mapserv = FastCgiProgram(mapserv, environment, os.path.dirname(mapserv_config))
        self.log_path = log_path
        self.update_folder = update_folder
        self.log_lock = threading.Lock()
        self.max_stall = max_stall
        self.stopping = threading.Event()

    def handle_error(self, request, client_address):
        # Clients that give up (a cancelled download) reset their connection: that is no error here.
        if not isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
            super().handle_error(request, client_address)

    def log_request_line(self, path, headers):
        fields = [path.replace("\t", " ").replace("\n", " ")]
        for name, value in headers.items():
            fields.append(f"{name}: {value}".replace("\t", " ").replace("\n", " "))
        with self.log_lock, open(self.log_path, "a", encoding="utf-8") as log:
            log.write("\t".join(fields) + "\n")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def do_GET(self):  # noqa: N802 - the base class's name
        self.server.log_request_line(self.path, self.headers)
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        parts = [p for p in url.path.split("/") if p]
        try:
            self.route(parts, query)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def route(self, parts, query):
        kind = parts[0] if parts else ""
        argument = parts[1] if len(parts) > 1 else ""
        if kind == "bytes":
            self.send_body(200, bytes.fromhex(argument))
        elif kind == "pattern":
            self.send_body(200, pattern(int(argument)))
        elif kind == "chunked":
            self.send_chunked(int(argument))
        elif kind == "status":
            code = int(argument)
            self.send_body(code, f"<html><body>Status {code}</body></html>".encode(), "text/html")
        elif kind == "redirect":
            self.send_response(int(argument))
            self.send_header("Location", query.get("to", ["/"])[0])
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif kind == "slow":
            self.send_slow(int(argument), int(query.get("chunks", ["4"])[0]), int(query.get("delay", ["100"])[0]))
        elif kind == "late" and len(parts) == 3:
            if not self.server.stopping.wait(int(argument) / 1000.0):
                self.send_body(200, bytes.fromhex(parts[2]))
        elif kind == "stall":
            self.server.stopping.wait(self.server.max_stall)
            self.close_connection = True
        elif kind == "stall-body":
            count = int(argument)
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(2 * count))
            self.end_headers()
            self.wfile.write(pattern(count))
            self.wfile.flush()
            self.server.stopping.wait(self.server.max_stall)
            self.close_connection = True
        elif kind == "wms" and self.server.files and FILE_NAME.match(argument):
            self.send_wms(argument, query)
        elif kind == "mapserv" and not argument and self.server.mapserv_config:
            self.run_mapserv(urllib.parse.urlsplit(self.path).query)
        elif kind == "update.php" and len(parts) == 1:
            self.send_update_reply()
        elif kind == "update" and parts[1:] == ["update.php"]:
            self.send_update_reply()
        elif kind == "update" and len(parts) > 1:
            self.send_update_file(parts[1:])
        else:
            self.send_body(404, b"Not found", "text/plain")

    def send_update_reply(self):
        folder = self.server.update_folder
        reply = os.path.join(folder, "update-reply") if folder else None
        if reply and os.path.isfile(reply):
            with open(reply, "rb") as file:
                self.send_body(200, file.read(), "text/plain")
        elif folder and os.path.isfile(os.path.join(folder, "update-never-ends")):
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(1 << 20))
            self.end_headers()
            while not self.server.stopping.wait(1.0):
                self.wfile.write(b" " * 16)
                self.wfile.flush()
            self.close_connection = True
        else:
            self.send_body(404, b"Not found", "text/plain")

    def send_update_file(self, pieces):
        folder = self.server.update_folder
        if not folder or any(p in ("", ".", "..") for p in pieces):
            self.send_body(404, b"Not found", "text/plain")
            return
        path = os.path.join(folder, "update-files", *pieces)
        if not os.path.isfile(path):
            self.send_body(404, b"Not found", "text/plain")
            return
        with open(path, "rb") as file:
            self.send_body(200, file.read(), "application/octet-stream")

    def send_wms(self, name, query):
        request = [v for k, values in query.items() if k.lower() == "request" for v in values]
        if request and all(r.lower() == "getmap" for r in request):
            self.send_getmap(name, {k.lower(): values[0] for k, values in query.items()})
            return
        if not request or any(r.lower() != "getcapabilities" for r in request):
            self.send_body(400, b"Unsupported request", "text/plain")
            return
        try:
            with open(os.path.join(self.server.files, name + ".xml"), "rb") as document:
                body = document.read()
        except OSError:
            self.send_body(404, b"Not found", "text/plain")
            return
        self.send_body(200, body, "text/xml")

    def send_getmap(self, name, query):
        try:
            delay = min(5000, max(0, int(query.get("delay", "0"))))
        except ValueError:
            delay = 0
        if delay and self.server.stopping.wait(delay / 1000.0):
            return
        try:
            with open(os.path.join(self.server.files, name + ".getmap"), "rb") as answer:
                self.send_body(200, answer.read(), "image/png")
                return
        except OSError:
            pass
        try:
            width = min(1024, max(1, int(float(query.get("width", "256")))))
            height = min(1024, max(1, int(float(query.get("height", "256")))))
        except ValueError:
            self.send_body(400, b"Bad size", "text/plain")
            return
        digest = hashlib.sha1(query.get("bbox", "").encode()).digest()
        colour = [96 + digest[i] % 128 for i in range(3)]
        self.send_body(200, framed_png(width, height, colour), "image/png")

    def run_mapserv(self, query_string):
        pairs = urllib.parse.parse_qsl(query_string, keep_blank_values=True)
        if not pairs or any(key.lower() not in MAPSERV_KEYS for key, _ in pairs):
            self.send_body(400, b"Unsupported query key", "text/plain")
            return
        parameters = {
            "GATEWAY_INTERFACE": "CGI/1.1",
            "REQUEST_METHOD": "GET",
            "QUERY_STRING": query_string,
            "SCRIPT_NAME": "/mapserv",
            "SERVER_NAME": "127.0.0.1",
            "SERVER_PORT": str(self.server.server_address[1]),
            "SERVER_PROTOCOL": "HTTP/1.1",
        }
        try:
            output = self.server.mapserv.run(parameters)
        except OSError as error:
            self.send_body(502, str(error).encode(), "text/plain")
            return
        # CGI output: header lines, an empty line, the body.
        split = re.search(rb"\r?\n\r?\n", output)
        if split is None:
            self.send_body(502, b"mapserv wrote no headers", "text/plain")
            return
        status = 200
        content_type = "application/octet-stream"
        for line in output[:split.start()].decode("latin-1").splitlines():
            name, _, value = line.partition(":")
            if name.strip().lower() == "status":
                status = int(value.split()[0])
            elif name.strip().lower() == "content-type":
                content_type = value.strip()
        self.send_body(status, output[split.end():], content_type)

    def send_body(self, code, body, content_type="application/octet-stream"):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_chunked(self, count):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        body = pattern(count)
        step = 1 << 20
        for start in range(0, count, step):
            piece = body[start:start + step]
            self.wfile.write(f"{len(piece):x}\r\n".encode() + piece + b"\r\n")
        self.wfile.write(b"0\r\n\r\n")

    def send_slow(self, count, chunks, delay_ms):
        body = pattern(count)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(count))
        self.end_headers()
        chunks = max(1, chunks)
        size = (count + chunks - 1) // chunks
        for start in range(0, count, size):
            if self.server.stopping.wait(delay_ms / 1000.0):
                return
            self.wfile.write(body[start:start + size])
            self.wfile.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--log", required=True, help="the request log file")
    parser.add_argument("--lifetime", type=float, default=600, help="seconds after which the server stops itself")
    parser.add_argument("--max-stall", type=float, default=120, help="the longest stall in seconds")
    parser.add_argument("--files", help="the folder of the fake WMS server's documents")
    parser.add_argument("--mapserv", default="/usr/lib/cgi-bin/mapserv", help="MapServer's (Fast)CGI program")
    parser.add_argument("--mapserv-config", help="the MapServer configuration file of /mapserv")
    parser.add_argument("--update-folder", default="", help="the folder of the update server's answer")
    arguments = parser.parse_args()

    open(arguments.log, "w", encoding="utf-8").close()
    server = Server(arguments.log, arguments.max_stall, arguments.files, arguments.mapserv,
                    arguments.mapserv_config, arguments.update_folder)

    def stop():
        server.stopping.set()
        server.shutdown()

    def watch_input():
        # The test closes our standard input to stop us; so does its death.
        while sys.stdin.buffer.read(4096):
            pass
        stop()

    threading.Thread(target=watch_input, daemon=True).start()
    timer = threading.Timer(arguments.lifetime, stop)
    timer.daemon = True
    timer.start()

    print(f"PORT {server.server_address[1]}", flush=True)
    try:
        server.serve_forever(poll_interval=0.1)
    finally:
        server.stopping.set()
        server.server_close()
        timer.cancel()
        if server.mapserv:
            server.mapserv.stop()
        # Answers still being written are cut off; give stalled handlers a moment to see the stop.
        time.sleep(0.05)


if __name__ == "__main__":
    main()
