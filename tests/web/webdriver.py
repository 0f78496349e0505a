"""WebKit's driver for the page's tests (harness.py): Debian's webkit2gtk-driver, WebKitWebDriver (a
W3C WebDriver server over HTTP, spoken here with urllib) starting MiniBrowser --automation under an
Xvfb of its own (this WebKitGTK has no headless mode); GDK_SCALE gives devicePixelRatio 2.

Which input takes which way, and why:
- mouse moves, presses, releases and wheel turns are real X input (xdotool), aimed at the screen
  pixel of the client point (calibrated once from a move that the page reports): WebKitWebDriver
  delivers the release of the middle and the right button as a release of the left one, and its
  own pointer and the X pointer would otherwise both reach the page. Every such action is awaited
  until the page has seen its pointer or wheel event;
- touch (WebKitWebDriver turns touch actions into mouse events) and the pen are PointerEvents of
  pointerType touch or pen made in the page and dispatched at the canvas;
- console messages, exceptions, unhandled rejections, failed loads and policy violations are
  heard in the page by listeners and a wrapped console installed after each load (in automation
  mode WebKit prints no console message); startup_problems() runs MiniBrowser once without the
  driver, with its console on standard output, for what the page says while it starts.
Every process started here is ended by its id in close()."""
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

from harness import HEIGHT, WIDTH, Failure, Page, resident_of_group

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
X_BUTTON = {"left": 1, "middle": 2, "right": 3}

# Installed in the page after each load, on its document element (the page keeps its globals):
# what the page says or throws, and a count of the pointer and wheel events that reached it with
# the last pointer position, for awaiting X input and calibrating.
LISTEN = """(() => {
  const d = document.documentElement;
  if (d.orbivaneHeard) return 0;
  const heard = d.orbivaneHeard = [];
  d.orbivaneSeen = 0;
  addEventListener('error', (e) => heard.push(e.target === window ? `exception: ${e.message}`
                                               : `failed load: ${e.target.src || e.target.href}`), true);
  addEventListener('unhandledrejection', (e) => heard.push(`unhandled rejection: ${e.reason}`));
  document.addEventListener('securitypolicyviolation',
    (e) => heard.push(`CSP violation: ${e.violatedDirective} ${e.blockedURI}`));
  for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
    const real = console[level];
    console[level] = (...args) => { heard.push(`console.${level === 'warn' ? 'warning' : level}: ${args.join(' ')}`);
                                    real.apply(console, args); };
  }
  const seen = (e) => { if (e.isTrusted) { d.orbivaneSeen++; d.orbivaneAt = [e.clientX, e.clientY]; } };
  for (const type of ['pointerdown', 'pointermove', 'pointerup', 'wheel']) addEventListener(type, seen, true);
  return 0;
})()"""


def find_webkit():
    if shutil.which("WebKitWebDriver") and os.access(MINIBROWSER, os.X_OK) and shutil.which("Xvfb") \
            and shutil.which("xdotool"):
        return MINIBROWSER
    return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Browser(Page):
    """One MiniBrowser under its own Xvfb at GDK_SCALE SCALE, with ENVIRONMENT (the system
    language) added to the driver's and so to the browser's."""

    name = "WebKit"
    package = "webkit2gtk-driver"
    # Heard here: the page's console, exceptions, failed loads of its elements, violations; not a
    # worker's console nor a fetch's HTTP status.
    hears = ("console.error: page", "failed load", "CSP violation")

    def __init__(self, minibrowser, scale=1, environment=None, width=1024, height=768):
        self.work = tempfile.mkdtemp(prefix="orbivane-webkit.")
        self.log = open(os.path.join(self.work, "webkit.log"), "w+")
        self.minibrowser, self.scale = minibrowser, scale
        self.xvfb = self.driver = None
        self._problems = []
        self.session = None
        try:
            self._start(scale, environment, width, height)
        except BaseException:
            self.close()
            raise

    def _start(self, scale, environment, width, height):
        display = None
        for _ in range(5):  # another server may take the display Xvfb chose meanwhile
            display = self._xvfb(f"{width * scale + 64}x{height * scale + 128}x24")
            if display:
                break
        if not display:
            raise Failure("Xvfb did not start")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith(("LC_", "LANG"))}
        self.env.update({"DISPLAY": f":{display}", "GDK_SCALE": str(scale), "HOME": self.work,
                         "XDG_CACHE_HOME": f"{self.work}/cache", "XDG_CONFIG_HOME": f"{self.work}/config",
                         "XDG_DATA_HOME": f"{self.work}/data", "XDG_RUNTIME_DIR": self.work,
                         "NO_AT_BRIDGE": "1", "GTK_A11Y": "none",  # no accessibility bus to wait for
                         "LANG": "C.UTF-8", **(environment or {})})
        self.env.pop("WAYLAND_DISPLAY", None)
        # A new session now and then never answers on a loaded machine: then a new driver.
        for attempt in range(3):
            try:
                caps = self._new_session()
                break
            except Failure:
                if attempt == 2:
                    raise
                os.killpg(self.driver.pid, signal.SIGKILL)
                self.driver.wait()
        self.session = caps["sessionId"]
        self.version = f"MiniBrowser (WebKitGTK {caps['capabilities'].get('browserVersion')})"
        self.call("POST", "/timeouts", {"script": 60000})
        self.call("POST", "/window/rect", {"x": 0, "y": 0, "width": width, "height": height})
        self.screen_origin = None  # the screen pixel of client point (0, 0), once calibrated
        self.at = None             # the X pointer's last client position sent
        self.seen = 0              # pointer and wheel events the page should have seen by now
        self.fingers = {}

    def _xvfb(self, geometry):
        """Starts Xvfb on a display of its choosing; the display's number once it answers there,
        else None (and no Xvfb)."""
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", geometry, "-nolisten", "tcp",
                                      "-noreset"], pass_fds=(w,), stdout=self.log, stderr=self.log,
                                     start_new_session=True)
        os.close(w)
        display = os.read(r, 64).decode().strip()
        os.close(r)
        deadline = time.time() + 5
        while display and self.xvfb.poll() is None and time.time() < deadline:
            try:
                with socket.socket(socket.AF_UNIX) as s:
                    s.connect(f"/tmp/.X11-unix/X{display}")
                time.sleep(0.2)  # still there a moment later: ours
                if self.xvfb.poll() is None:
                    return display
            except OSError:
                time.sleep(0.05)
        if self.xvfb.poll() is None:
            os.killpg(self.xvfb.pid, signal.SIGKILL)
        self.xvfb.wait()
        return None

    def _new_session(self):
        port = free_port()
        self.base = f"http://127.0.0.1:{port}"
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], env=self.env, stdin=subprocess.DEVNULL,
                                       stdout=self.log, stderr=self.log, start_new_session=True)
        deadline = time.time() + 20
        while True:
            try:
                socket.create_connection(("127.0.0.1", port), 0.2).close()
                break
            except OSError:
                if time.time() > deadline:
                    raise Failure("WebKitWebDriver did not listen")
                time.sleep(0.05)
        return self._http("POST", "/session", {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {
            "binary": self.minibrowser, "args": ["--automation"]}}}}, timeout=30)

    # ---- the protocol
    def _http(self, method, path, body=None, timeout=90):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as f:
                return json.loads(f.read())["value"]
        except urllib.error.HTTPError as e:
            v = json.loads(e.read() or b"{}").get("value", {})
            raise Failure(f"{method} {path.split('/')[-1]}: {v.get('error')}: {v.get('message')}")
        except OSError as e:
            raise Failure(f"{method} {path}: {e}")

    def call(self, method, path, body=None, timeout=90):
        return self._http(method, f"/session/{self.session}{path}", body, timeout)

    def eval(self, expr, timeout=60):
        """The value of a JavaScript expression, promises awaited (carried back as JSON)."""
        script = ("const done = arguments[arguments.length - 1];"
                  f"Promise.resolve().then(() => ({expr})).then((v) => done(JSON.stringify({{v}})),"
                  "(e) => done(JSON.stringify({e: String(e && e.stack ? e + ' ' + e.stack : e)})));")
        r = json.loads(self.call("POST", "/execute/async", {"script": script, "args": []}, timeout + 5))
        if "e" in r:
            raise Failure(f"{expr[:60]}: {r['e']}")
        return r.get("v")

    @property
    def problems(self):
        """What was heard so far: the page's listeners are drained into the list on each look."""
        try:
            self._problems += self.eval("(() => { const h = document.documentElement.orbivaneHeard || [];"
                                        " return h.splice(0, h.length); })()") or []
        except Failure:
            pass
        return self._problems

    # ---- the page
    def load(self, url, reload=False):
        if reload:
            self.call("POST", "/refresh", {})
        else:
            self.call("POST", "/url", {"url": url})
        self.eval(LISTEN)
        self.seen = 0
        self.ready()
        self.view = self.eval("[innerWidth, innerHeight]")
        if self.screen_origin is None:
            self._calibrate()
        self.at = None
        self._point(self.view[0] - 4 - self.origin[0], self.view[1] - 4 - self.origin[1], on_canvas=False)
        self.idle()

    def _xdotool(self, *args):
        r = subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True)
        if r.returncode:
            raise Failure(f"xdotool {' '.join(map(str, args))}: {r.stderr.strip()}")

    def _calibrate(self):
        """The screen pixel of client (0, 0) from a move to a known screen pixel over the page."""
        k = self.scale
        for sx, sy in ((k * 600, k * 600), (k * 610, k * 620)):
            self._xdotool("mousemove", sx, sy)
            self.seen += 1
            self._await_seen()
        cx, cy = self.eval("document.documentElement.orbivaneAt")
        self.screen_origin = (sx - round(cx * k), sy - round(cy * k))

    def _point(self, x, y, on_canvas=True):
        """The X pointer to client point (x, y) of the program; one event for the page when it
        moves. The point is kept on the canvas (ON_CANVAS) or in the viewport: a right press
        beside the canvas would open MiniBrowser's context menu, which takes the pointer."""
        if on_canvas:
            x, y = min(max(x, 0), WIDTH - 1), min(max(y, 0), HEIGHT - 1)
        cx = min(max(self.origin[0] + x, 0), self.view[0] - 1)
        cy = min(max(self.origin[1] + y, 0), self.view[1] - 1)
        if self.at == (cx, cy):
            return
        self.at = (cx, cy)
        k = self.scale
        self._xdotool("mousemove", self.screen_origin[0] + round(cx * k), self.screen_origin[1] + round(cy * k))
        self.seen += 1

    def _await_seen(self):
        if not self.eval(f"""new Promise((resolve) => {{ const d = document.documentElement, end = Date.now() + 5000;
            const look = () => d.orbivaneSeen >= {self.seen} ? resolve(true) : Date.now() > end ? resolve(false)
              : setTimeout(look, 2); look(); }})"""):
            raise Failure(f"the page saw {self.eval('document.documentElement.orbivaneSeen')} pointer events, not {self.seen}")

    def idle(self):
        self._await_seen()
        Page.idle(self)

    # ---- input
    def mouse(self, kind, x, y, button="none", held=(), wait=True, pointerType="mouse", deltaX=0, deltaY=0):
        if pointerType == "pen":
            self.synthetic_mouse(kind, x, y, button, held, "pen")
            return
        self._point(x, y)
        if kind == "mousePressed":
            self._xdotool("mousedown", X_BUTTON[button])
        elif kind == "mouseReleased":
            self._xdotool("mouseup", X_BUTTON[button])
        elif kind == "mouseWheel":
            if deltaY == 0:
                return
            self._xdotool("click", 4 if deltaY < 0 else 5)
        if kind != "mouseMoved":
            self.seen += 1
        self._await_seen()  # always: X moves sent without a pause may reach the page as one

    def touch(self, kind, points, wait=True):
        events = []
        if kind in ("touchStart", "touchMove"):
            for i, x, y in points:
                new = i not in self.fingers
                self.fingers[i] = (x, y)
                events.append(("pointerdown" if new else "pointermove", "touch", 100 + i, 1, 0 if new else -1, x, y))
        else:
            lifting = [i for i, _, _ in points] if kind == "touchEnd" and points else list(self.fingers)
            for i in lifting:
                x, y = self.fingers.pop(i)
                events.append(("pointerup" if kind == "touchEnd" else "pointercancel", "touch", 100 + i, 0, 0, x, y))
        self.dispatch_all(events)

    def startup_problems(self, url, seconds=6):
        """The console messages that MiniBrowser without the driver prints for URL while the
        page loads and starts (a profile of its own)."""
        home = tempfile.mkdtemp(dir=self.work)
        env = {**self.env, "HOME": home, "XDG_CACHE_HOME": f"{home}/cache", "XDG_CONFIG_HOME": f"{home}/config",
               "XDG_DATA_HOME": f"{home}/data"}
        proc = subprocess.Popen([self.minibrowser, "--enable-write-console-messages-to-stdout=true", url],
                                env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                start_new_session=True)
        try:
            out, _ = proc.communicate(timeout=seconds)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            out, _ = proc.communicate()
        return [line for line in out.decode(errors="replace").splitlines() if "CONSOLE" in line]

    def close(self):
        if self.session:
            try:
                self._http("DELETE", f"/session/{self.session}", timeout=10)
            except Failure:
                pass
            self.session = None
        for proc in (self.driver, self.xvfb):
            if proc and proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGKILL)  # with the browser the driver started
                except ProcessLookupError:
                    pass
                proc.wait()
            elif proc:
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        self.log.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def resident_bytes(self):
        """The resident memory of MiniBrowser and its web, network and GPU processes (all in the
        driver's process group)."""
        return resident_of_group(self.driver.pid)

    def browser_log(self):
        try:
            with open(os.path.join(self.work, "webkit.log")) as f:
                return f.read()
        except OSError:
            return ""
