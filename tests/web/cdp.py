"""Chromium's driver for the page's tests (harness.py): headless Chromium driven through the
DevTools protocol over --remote-debugging-pipe (file descriptors 3 and 4, JSON messages ended by
a NUL byte). Standard library only; every process started here is ended by its id in close().
The harness's names are this module's too (cdp.Server, cdp.driver_shots, ...)."""
import json
import os
import queue
import shutil
import signal
import subprocess
import tempfile
import threading
import time

from harness import *  # noqa: F401,F403 (the shared names, for the tests that import cdp)
from harness import Failure, Page


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Browser(Page):
    """One headless Chromium and one page target in it, attached in flat mode."""

    name = "Chromium"
    package = "chromium"
    hears = ("console.error: page", "console.warning: worker", "HTTP 404", "log error (security)")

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
        self.ready()

    def before_load(self, source):
        """Runs SOURCE in every document from the next navigation on, before the page's scripts;
        returns what forget() takes."""
        return self.call("Page.addScriptToEvaluateOnNewDocument", source=source)["identifier"]

    def forget(self, identifier):
        self.call("Page.removeScriptToEvaluateOnNewDocument", identifier=identifier)

    def set_locale(self, locale):
        """The browser's default locale (Intl's with no tag) from now on."""
        self.call("Emulation.setLocaleOverride", locale=locale)

    def idle(self):
        self.flush()
        Page.idle(self)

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

    def browser_log(self):
        return self.chromium_log()

    def chromium_log(self):
        """Chromium's output less its complaints about the missing D-Bus."""
        with open(os.path.join(self.work, "chromium.log")) as f:
            return "".join(line for line in f if "dbus" not in line)
