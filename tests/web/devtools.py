"""A small client of Chromium's DevTools protocol, for the web page's tests and benchmark.

Starts Debian's chromium headless with a fresh profile and no network of its own, attaches to its
page over the protocol's WebSocket (python3-websocket) and offers what the tests need: commands,
awaiting events, evaluating script, real input, screenshots decoded from PNG, and a static server
of a folder on a port of its own.
"""
import base64
import functools
import http.server
import io
import json
import os
import re
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import urllib.request
import zlib

import websocket


class Browser:
    def __init__(self, extra_args=()):
        self.profile = tempfile.mkdtemp(prefix="glidebox-chromium-")
        args = ["chromium", "--headless=new", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + self.profile, "--remote-debugging-port=0", *extra_args,
                "about:blank"]
        if os.geteuid() == 0:  # Chromium's sandbox refuses to run as root
            args.insert(1, "--no-sandbox")
        self.process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        text=True)
        endpoint = None
        deadline = time.monotonic() + 30
        while endpoint is None and time.monotonic() < deadline:
            line = self.process.stderr.readline()
            if not line:
                break
            m = re.search(r"DevTools listening on ws://([^/]+)/", line)
            if m:
                endpoint = m.group(1)
        if endpoint is None:
            self.close()
            raise RuntimeError("chromium did not start")
        threading.Thread(target=self.process.stderr.read, daemon=True).start()  # drain it
        with urllib.request.urlopen("http://%s/json/list" % endpoint) as r:
            page = next(t for t in json.load(r) if t["type"] == "page")
        self.ws = websocket.create_connection(page["webSocketDebuggerUrl"], suppress_origin=True,
                                              timeout=30)
        self.next_id = 0
        self.events = []

    def close(self):
        try:
            self.ws.close()
        except Exception:
            pass
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def call(self, method, **params):
        self.next_id += 1
        mine = self.next_id
        self.ws.send(json.dumps({"id": mine, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == mine:
                if "error" in message:
                    raise RuntimeError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def wait_event(self, method, timeout=10):
        """The first event named `method` that came or comes, taken off the list of events."""
        deadline = time.monotonic() + timeout
        while True:
            for i, e in enumerate(self.events):
                if e["method"] == method:
                    return self.events.pop(i)["params"]
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no " + method)
            self.ws.settimeout(left)
            try:
                message = json.loads(self.ws.recv())
            except websocket.WebSocketTimeoutException:
                continue
            finally:
                self.ws.settimeout(30)
            if "method" in message:
                self.events.append(message)

    def evaluate(self, expression):
        r = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                      awaitPromise=True)
        if "exceptionDetails" in r:
            raise RuntimeError("%s: %s" % (expression, r["exceptionDetails"]))
        return r["result"].get("value")

    def wait_for(self, expression, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.evaluate(expression):
                return True
            time.sleep(0.02)
        return False

    def set_ratio(self, ratio, width=400, height=400):
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=ratio, mobile=False)

    def screenshot(self, width, height):
        """The page's top-left `width` x `height` CSS pixels, in device pixels, as an Image."""
        r = self.call("Page.captureScreenshot", format="png",
                      clip={"x": 0, "y": 0, "width": width, "height": height, "scale": 1})
        return decode_png(base64.b64decode(r["data"]))

    # Real input, at CSS pixels of the page.
    def mouse(self, kind, x, y, button="left", buttons=1, **extra):
        self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button=button,
                  buttons=buttons, clickCount=1, **extra)

    def click(self, x, y, button="left"):
        bit = {"left": 1, "right": 2, "middle": 4}[button]
        self.mouse("mousePressed", x, y, button, bit)
        self.mouse("mouseReleased", x, y, button, 0)

    def touch(self, kind, points):
        self.call("Input.dispatchTouchEvent", type=kind,
                  touchPoints=[{"x": x, "y": y, "id": i} for i, (x, y) in enumerate(points)])

    def pen(self, kind, x, y, buttons=1):
        self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, pointerType="pen",
                  button="left" if kind != "mouseMoved" else "none", buttons=buttons,
                  clickCount=1, force=0.5)


class Image:
    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels  # 0xRRGGBB, rows packed

    def at(self, x, y):
        return self.pixels[y * self.width + x]

    def write_ppm(self, path):
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (self.width, self.height))
            f.write(b"".join(struct.pack(">I", p)[1:] for p in self.pixels))


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    width, height = int(m.group(1)), int(m.group(2))
    body = data[m.end():]
    return Image(width, height, [body[i] << 16 | body[i + 1] << 8 | body[i + 2]
                                 for i in range(0, width * height * 3, 3)])


def decode_png(data):
    """An 8-bit RGB or RGBA PNG, as Chromium writes its screenshots, as an Image."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), "PNG of depth %d colour %d" % (depth, colour)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    prev = bytearray(stride)
    pixels = []
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        pixels.extend(line[i] << 16 | line[i + 1] << 8 | line[i + 2]
                      for i in range(0, stride, bpp))
        prev = line
    return Image(width, height, pixels)


class Server:
    """A static server of `folder` on a free local port, in a thread. `types` maps a file's name
    to the Content-Type it is served as; `truncate` maps one to the bytes of it that are sent;
    the files named in `missing` are not found."""

    def __init__(self, folder, types=None, truncate=None, missing=()):
        types, truncate = types or {}, truncate or {}
        self.requests = []

        class Handler(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def guess_type(self, path):
                name = os.path.basename(path)
                return types.get(name) or super().guess_type(path)

            def send_head(handler):
                self.requests.append(handler.path)
                name = os.path.basename(handler.path.split("?")[0])
                if name in missing:
                    handler.send_error(404)
                    return None
                if name not in truncate:
                    return super().send_head()
                with open(os.path.join(folder, name), "rb") as f:
                    body = f.read()[:truncate[name]]
                handler.send_response(200)
                handler.send_header("Content-Type", handler.guess_type(name))
                handler.send_header("Content-Length", str(len(body)))
                handler.end_headers()
                return io.BytesIO(body)

        self.httpd = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(Handler, directory=folder))
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
