"""The browser side of the page's tests: headless Chromium driven through the DevTools protocol
over --remote-debugging-pipe (file descriptors 3 and 4, JSON messages ended by a NUL byte), a
static server for build/web, the native driver's pictures, and the canvas read back as 0xRRGGBB
bytes. Standard library only; every process started here is ended by its id in close()."""
import base64
import json
import os
import queue
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SERVE = os.path.join(HERE, "..", "..", "packaging", "web", "serve.py")  # what make serve-web runs
WIDTH, HEIGHT = 708, 487
SKIP = 77


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Failure(Exception):
    pass


class Server:
    """The page's own server (python3 http.server, .wasm as application/wasm) over ROOT on
    127.0.0.1 and a free port; cross-origin isolated where ISOLATED (finer timers)."""

    def __init__(self, root, log, isolated=False):
        self.isolated = isolated
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        self.root = root
        self.log = log
        self.proc = None
        self.start()

    def start(self):
        self.proc = subprocess.Popen(
            [sys.executable, SERVE, self.root, str(self.port)],
            stdout=self.log, stderr=self.log,
            env={**os.environ, "ORBIVANE_SERVE_ISOLATED": "1" if self.isolated else "0"})
        deadline = time.time() + 10
        while time.time() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), 0.2).close()
                return
            except OSError:
                time.sleep(0.05)
        raise Failure("the static server did not start")

    def url(self, path=""):
        return f"http://127.0.0.1:{self.port}/{path}"

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.proc = None


class Browser:
    """One headless Chromium and one page target in it, attached in flat mode."""

    def __init__(self, chromium, scale=1, width=1024, height=768, cpus=None):
        self.work = tempfile.mkdtemp(prefix="orbivane-chromium.")
        self.log = open(os.path.join(self.work, "chromium.log"), "w+")
        to_child_r, self.to_child = os.pipe()
        self.from_child, from_child_w = os.pipe()

        def fds():
            os.dup2(to_child_r, 3)
            os.dup2(from_child_w, 4)
            os.setsid()

        args = [chromium, "--headless=new", "--no-sandbox", "--remote-debugging-pipe",
                f"--user-data-dir={self.work}/profile", "--no-first-run", "--no-default-browser-check",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-default-apps", "--disable-extensions", "--password-store=basic",
                "--use-mock-keychain", "--mute-audio", f"--window-size={width},{height}",
                f"--force-device-scale-factor={scale}", "about:blank"]
        if cpus is not None:  # all of Chromium's processes on these cores (taskset, util-linux)
            args = ["taskset", "-c", cpus] + args
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
                                     preexec_fn=fds, pass_fds=(3, 4))
        os.close(to_child_r)
        os.close(from_child_w)
        self.next_id = 0
        self.waiting = {}
        self.pending = []        # (method, answer box) of commands sent and not yet answered
        self.lock = threading.Lock()
        self.events = queue.Queue()
        self.problems = []       # console messages, exceptions, failed requests
        self.session = None
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.version = self.call("Browser.getVersion")["product"]
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        for domain in ("Page", "Runtime", "Log", "Network"):
            self.call(f"{domain}.enable")
        # Service workers too: each one is held at its start until its messages are enabled.
        self.call("Target.setAutoAttach", autoAttach=True, waitForDebuggerOnStart=True, flatten=True,
                  filter=[{"type": "service_worker"}])

    # ---- the protocol
    def _read(self):
        buf = b""
        while True:
            try:
                chunk = os.read(self.from_child, 1 << 20)
            except OSError:
                chunk = b""
            if not chunk:
                break
            buf += chunk
            while b"\0" in buf:
                raw, buf = buf.split(b"\0", 1)
                msg = json.loads(raw)
                if "id" in msg:
                    with self.lock:
                        box = self.waiting.pop(msg["id"], None)
                    if box:
                        box.put(msg)
                else:
                    self._event(msg)
        with self.lock:
            for box in self.waiting.values():
                box.put({"error": {"message": "Chromium closed the pipe"}})
            self.waiting.clear()

    def _send(self, method, session):
        """A command whose answer nobody awaits (sent from the reader thread)."""
        with self.lock:
            self.next_id += 1
            mid = self.next_id
        os.write(self.to_child, json.dumps({"id": mid, "method": method, "sessionId": session}).encode() + b"\0")

    def _event(self, msg):
        method, p = msg.get("method"), msg.get("params", {})
        if method == "Target.attachedToTarget" and msg.get("sessionId") is None:
            for command in ("Runtime.enable", "Log.enable", "Runtime.runIfWaitingForDebugger"):
                self._send(command, p["sessionId"])
        elif method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in p.get("args", []))
            self.problems.append(f"console.{p.get('type')}: {text}")
        elif method == "Runtime.exceptionThrown":
            d = p.get("exceptionDetails", {})
            self.problems.append("exception: " + d.get("exception", {}).get("description", d.get("text", "")))
        elif method == "Log.entryAdded":
            e = p.get("entry", {})
            if e.get("level") in ("error", "warning"):
                self.problems.append(f"log {e.get('level')} ({e.get('source')}): {e.get('text')} {e.get('url', '')}")
        elif method == "Network.loadingFailed":
            if not p.get("canceled"):
                self.problems.append(f"request failed: {p.get('errorText')} ({p.get('type')})")
        elif method == "Network.responseReceived":
            r = p.get("response", {})
            if r.get("status", 200) >= 400:
                self.problems.append(f"HTTP {r.get('status')}: {r.get('url')}")
        self.events.put(msg)

    def call(self, method, timeout=60, **params):
        return self.answer(method, self.post(method, **params), timeout)

    def post(self, method, **params):
        """Sends a command without waiting; answer() or flush() collects its answer."""
        with self.lock:
            self.next_id += 1
            mid = self.next_id
            box = queue.Queue()
            self.waiting[mid] = box
        msg = {"id": mid, "method": method, "params": params}
        if self.session and not method.startswith(("Target.", "Browser.")):
            msg["sessionId"] = self.session
        os.write(self.to_child, json.dumps(msg).encode() + b"\0")
        self.pending.append((method, box))
        return box

    def answer(self, method, box, timeout=60):
        try:
            reply = box.get(timeout=timeout)
        except queue.Empty:
            raise Failure(f"{method}: no answer in {timeout} s")
        self.pending.remove((method, box))
        if "error" in reply:
            raise Failure(f"{method}: {reply['error'].get('message')}")
        return reply.get("result", {})

    def flush(self):
        while self.pending:
            self.answer(*self.pending[0])

    def wait_event(self, method, timeout=30):
        deadline = time.time() + timeout
        while True:
            left = deadline - time.time()
            if left <= 0:
                raise Failure(f"no {method} in {timeout} s")
            try:
                msg = self.events.get(timeout=left)
            except queue.Empty:
                continue
            if msg.get("method") == method:
                return msg.get("params", {})

    def drain_events(self):
        while not self.events.empty():
            self.events.get_nowait()

    def eval(self, expr, timeout=60):
        """The value of a JavaScript expression, promises awaited."""
        r = self.call("Runtime.evaluate", timeout=timeout, expression=expr, awaitPromise=True,
                      returnByValue=True)
        if "exceptionDetails" in r:
            d = r["exceptionDetails"]
            raise Failure(f"{expr[:60]}: " + d.get("exception", {}).get("description", d.get("text", "")))
        return r.get("result", {}).get("value")

    # ---- the page
    def load(self, url, reload=False):
        """Navigates (or reloads) and waits for the load event and orbivane.ready."""
        self.drain_events()
        if reload:
            self.call("Page.reload", ignoreCache=False)
        else:
            r = self.call("Page.navigate", url=url)
            if r.get("errorText"):
                raise Failure(f"navigate {url}: {r['errorText']}")
        self.wait_event("Page.loadEventFired")
        self.eval("globalThis.orbivane.ready.then(() => true)")
        self.origin = self.eval("""(() => { const r = document.getElementById('orbivane')
            .getBoundingClientRect(); return [r.left, r.top]; })()""")

    def idle(self):
        """Every input sent so far handled and presented."""
        self.flush()
        self.eval("globalThis.orbivane.idle().then(() => true)")

    def pixels(self):
        """(width, height, RGB bytes) of the canvas's backing store, read through a copy (a canvas of
        our own made for reading) so that the page's context is left as it is; fails on a pixel
        that is not opaque."""
        w, h, data, clear = self.eval("""(() => {
            const page = document.getElementById('orbivane'), c = document.createElement('canvas');
            c.width = page.width; c.height = page.height;
            const ctx = c.getContext('2d', {willReadFrequently: true}), n = c.width * c.height;
            ctx.imageSmoothingEnabled = false;
            ctx.drawImage(page, 0, 0);
            const d = ctx.getImageData(0, 0, c.width, c.height).data;
            const rgb = new Uint8Array(3 * n); let clear = 0;
            for (let i = 0, j = 0; i < n; i++, j += 3) {
              rgb[j] = d[4 * i]; rgb[j + 1] = d[4 * i + 1]; rgb[j + 2] = d[4 * i + 2];
              if (d[4 * i + 3] !== 255) clear++;
            }
            let s = '';
            for (let i = 0; i < rgb.length; i += 0x8000) s += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
            return [c.width, c.height, btoa(s), clear];
          })()""")
        if clear:
            raise Failure(f"{clear} canvas pixels are not opaque")
        return w, h, base64.b64decode(data)

    # ---- input, in the program's client coordinates (CSS pixels from the canvas's corner)
    BUTTONS = {"left": 1, "right": 2, "middle": 4}

    def mouse(self, kind, x, y, button="none", held=(), wait=True, **extra):
        mask = sum(self.BUTTONS[b] for b in held)
        (self.call if wait else self.post)("Input.dispatchMouseEvent", type=kind, x=self.origin[0] + x, y=self.origin[1] + y,
                  button=button, buttons=mask, clickCount=1 if kind != "mouseMoved" else 0, **extra)

    def touch(self, kind, points, wait=True):
        """points: [(id, x, y)]; touchStart and touchMove name the fingers down, touchEnd those that
        lift (none: all of them), touchCancel none."""
        tp = [{"x": self.origin[0] + x, "y": self.origin[1] + y, "id": i} for i, x, y in points]
        (self.call if wait else self.post)("Input.dispatchTouchEvent", type=kind, touchPoints=tp)

    def close(self):
        if self.proc.poll() is None:
            try:
                os.write(self.to_child, json.dumps({"id": 0, "method": "Browser.close"}).encode() + b"\0")
                self.proc.wait(5)
            except (OSError, subprocess.TimeoutExpired):
                pass
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        else:
            try:  # helpers of the browser left in its process group
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        for fd in (self.to_child, self.from_child):
            try:
                os.close(fd)
            except OSError:
                pass
        self.log.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def chromium_log(self):
        """Chromium's output less its complaints about the missing D-Bus."""
        with open(os.path.join(self.work, "chromium.log")) as f:
            return "".join(line for line in f if "dbus" not in line)


def driver_shots(driver, commands):
    """Runs the native driver on COMMANDS, where each 'shot' line names no file; returns the
    client area (RGB bytes, 708 x 487) of every shot in order."""
    work = tempfile.mkdtemp(prefix="orbivane-driver.")
    lines, files = [], []
    for line in commands:
        if line.strip() == "shot":
            files.append(os.path.join(work, f"{len(files)}.ppm"))
            line = "shot " + files[-1]
        lines.append(line)
    r = subprocess.run(driver, input="\n".join(lines) + "\n", text=True, capture_output=True)
    if r.returncode != 0:
        raise Failure(f"driver: status {r.returncode}: {r.stderr.strip()}")
    shots = [read_ppm(f) for f in files]
    shutil.rmtree(work)
    return shots


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    if parts[0] != b"P6" or int(parts[1]) != WIDTH or int(parts[2]) != HEIGHT or int(parts[3]) != 255:
        raise Failure(f"{path}: not a 708 x 487 binary PPM")
    body = parts[4]
    return body[-WIDTH * HEIGHT * 3:]


def upscale(rgb, w, h, k):
    """Each pixel as a k x k block."""
    out = bytearray()
    for y in range(h):
        row = rgb[3 * w * y: 3 * w * (y + 1)]
        big = bytearray(3 * w * k)
        for i in range(k):
            for ch in range(3):
                big[3 * i + ch::3 * k] = row[ch::3]
        out += bytes(big) * k
    return bytes(out)


def difference(got, want, w):
    """None when equal, else a sentence: how many pixels differ and their bounding box."""
    if got == want:
        return None
    if len(got) != len(want):
        return f"sizes differ ({len(got) // 3} and {len(want) // 3} pixels)"
    n, x0, y0, x1, y1 = 0, 1 << 30, 1 << 30, -1, -1
    first = None
    for i in range(0, len(got), 3):
        if got[i:i + 3] != want[i:i + 3]:
            x, y = (i // 3) % w, (i // 3) // w
            n += 1
            x0, y0, x1, y1 = min(x0, x), min(y0, y), max(x1, x), max(y1, y)
            if first is None:
                first = (x, y, got[i:i + 3].hex(), want[i:i + 3].hex())
    return (f"{n} pixels differ in x {x0}..{x1}, y {y0}..{y1}; first at ({first[0]}, {first[1]}): "
            f"0x{first[2]} where 0x{first[3]} was expected")


class Player:
    """Plays steps on the page and gives the same steps as driver commands. A step is
    ('move', X, Y), ('down', X, Y, BUTTON), ('up', X, Y, BUTTON), ('wheel', X, Y, 'up'|'down')
    or ('shot',); the buttons held are tracked, and every step is handled before the next."""

    def __init__(self, browser):
        self.b = browser
        self.held = []
        self.commands = []

    def __call__(self, *step):
        kind, rest = step[0], step[1:]
        b = self.b
        if kind == "shot":
            self.commands.append("shot")
            return b.pixels()
        x, y = rest[0], rest[1]
        if kind == "move":
            b.mouse("mouseMoved", x, y, held=self.held)
            self.commands.append(" ".join(["move", str(x), str(y)] + self.held))
        elif kind == "down":
            self.held.append(rest[2])
            b.mouse("mousePressed", x, y, rest[2], held=self.held)
            self.commands.append(f"down {x} {y} {rest[2]}")
        elif kind == "up":
            self.held.remove(rest[2])
            b.mouse("mouseReleased", x, y, rest[2], held=self.held)
            self.commands.append(f"up {x} {y} {rest[2]}")
        elif kind == "wheel":
            b.mouse("mouseWheel", x, y, held=self.held, deltaX=0, deltaY=-120 if rest[2] == "up" else 120)
            self.commands.append(f"wheel {x} {y} {rest[2]}")
        b.idle()
