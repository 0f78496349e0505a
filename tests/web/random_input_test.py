"""Half a minute of random input to the page in a browser (headless Chromium unless --engine names
firefox or webkit): moves inside and outside the
canvas, presses, drags and releases of every button (mouse and pen), wheel turns, touches of one
to four fingers landing, moving, lifting and cancelled. Then: no console message, exception or
failed request; the wasm heap as large as after start-up; and after a final move and press of
each escape-time button the whole client area equals the native driver's after the same two
steps from a fresh start (those pictures, unlike the left one, do not depend on the history).
Where the engine offers no heap figure of its own (Firefox, WebKit), the resident memory of its processes
may grow from the first third of the run to its end by no more than RESIDENT_GROWTH.
usage: python3 random_input_test.py [--engine E] WEB_DIR DRIVER [SECONDS]   (ORBIVANE_SEED sets the seed)"""
import argparse
import os
import random
import sys
import time

import harness as cdp  # the shared names

RESIDENT_GROWTH = 64 << 20  # the collectors and compilers come and go: a leak of a picture a step is far more

MASK = {"left": 1, "middle": 4, "right": 2}


def point(rng):
    """Mostly the sensitive area, sometimes anywhere on the canvas or a little beyond it."""
    if rng.random() < 0.75:
        return rng.randint(61, 339), rng.randint(125, 355)
    return rng.randint(-20, cdp.WIDTH + 20), rng.randint(-20, cdp.HEIGHT + 20)


class Mouse:
    def __init__(self, browser, rng):
        self.b, self.rng, self.held, self.kind = browser, rng, [], "mouse"
        self.x, self.y = 270, 240

    def send(self, type_, button="none", **extra):
        self.b.mouse(type_, self.x, self.y, button, held=self.held, pointerType=self.kind,
                     wait=type_ != "mouseMoved", **extra)

    def step(self):
        r = self.rng
        choice = r.random()
        if choice < 0.45:                          # a move, or a drag of several
            for _ in range(r.choice((1, 1, 3, 12))):
                self.x, self.y = point(r) if r.random() < 0.3 else (self.x + r.randint(-6, 6), self.y + r.randint(-6, 6))
                self.send("mouseMoved")
        elif choice < 0.75:                        # a press of a button not held
            free = [b for b in MASK if b not in self.held]
            if free:
                if not self.held:
                    self.kind = "pen" if r.random() < 0.15 else "mouse"
                button = r.choice(free)
                self.held.append(button)
                self.send("mousePressed", button)
        elif choice < 0.95:                        # a release
            if self.held:
                button = r.choice(self.held)
                self.held.remove(button)
                self.send("mouseReleased", button)
        else:
            self.send("mouseWheel", deltaX=0, deltaY=r.choice((-120, 120, -3, 300)))

    def release_all(self):
        while self.held:
            button = self.held[-1]
            self.held.pop()
            self.send("mouseReleased", button)


def touches(browser, rng):
    """One touch gesture: 1 to 4 fingers land one by one or together, move, then lift or cancel."""
    n = rng.randint(1, 4)
    pts = [[100 + i, *point(rng)] for i in range(n)]
    if rng.random() < 0.5:
        browser.touch("touchStart", [tuple(p) for p in pts])
    else:
        for i in range(n):
            browser.touch("touchStart", [tuple(p) for p in pts[:i + 1]])
    for _ in range(rng.randint(0, 15)):
        for p in pts:
            p[1] += rng.randint(-5, 5)
            p[2] += rng.randint(-5, 5)
        browser.touch("touchMove", [tuple(p) for p in pts], wait=False)
    if rng.random() < 0.2:
        browser.touch("touchCancel", [])
    else:
        while len(pts) > 1 and rng.random() < 0.5:  # some fingers lift first (touchEnd names them)
            browser.touch("touchEnd", [tuple(pts.pop(rng.randrange(len(pts))))])
        browser.touch("touchEnd", [])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", default="chromium", choices=("chromium", "firefox", "webkit"))
    parser.add_argument("web")
    parser.add_argument("driver")
    parser.add_argument("seconds", nargs="?", type=float, default=30)
    args = parser.parse_args()
    web, driver, seconds = args.web, [args.driver], args.seconds
    seed = int(os.environ.get("ORBIVANE_SEED", random.randrange(1 << 30)))
    find, Browser = cdp.engine(args.engine)
    program = find()
    if not program:
        print(f"SKIP: no {args.engine} on this machine")
        return cdp.SKIP
    print(f"seed {seed} (ORBIVANE_SEED={seed} repeats this run)")
    rng = random.Random(seed)
    log = open(os.path.join(os.environ.get("TMPDIR", "/tmp"), f"orbivane-random-test-{os.getpid()}.log"), "w")
    server = cdp.Server(web, log)
    browser = None
    failures = []

    def check(what, problem):
        print(("FAIL: " if problem else "ok:   ") + what + (f": {problem}" if problem else ""))
        if problem:
            failures.append(what)

    try:
        browser = Browser(program)
        browser.load(server.url())
        heap = browser.eval("globalThis.orbivane.heapBytes()")
        mouse = Mouse(browser, rng)
        events, start, end = 0, time.time(), time.time() + seconds
        resident = getattr(browser, "resident_bytes", None)
        warm = None
        while time.time() < end:
            if resident and warm is None and time.time() > start + seconds / 3:
                browser.idle()
                warm = resident()
            if not mouse.held and rng.random() < 0.12:
                touches(browser, rng)
            else:
                mouse.step()
            events += 1
            if rng.random() < 0.3 or len(browser.pending) > 30:
                browser.idle()
        mouse.release_all()
        browser.idle()
        pictures = browser.eval("globalThis.orbivane.pictures")
        print(f"{events} inputs, {pictures} pictures in {seconds:g} s")
        check("pictures were drawn", None if pictures > 0 else "none")
        check("no console message, exception or failed request", "; ".join(browser.problems))
        after = browser.eval("globalThis.orbivane.heapBytes()")
        check("the wasm heap as after start-up", None if after == heap else f"{heap} bytes, then {after}")
        if resident and warm is not None:
            last = resident()
            print(f"{browser.name}'s resident memory: {warm >> 20} MiB after a third of the run, {last >> 20} MiB at its end")
            check(f"{browser.name}'s resident memory grows by at most {RESIDENT_GROWTH >> 20} MiB after the first third",
                  None if last - warm <= RESIDENT_GROWTH else f"{(last - warm) >> 20} MiB more")
        for button in ("right", "middle"):
            x, y = rng.randint(61, 339), rng.randint(125, 355)
            play = cdp.Player(browser)
            play("move", x, y)
            play("down", x, y, button)
            w, _, got = play("shot")
            play("up", x, y, button)
            want = cdp.driver_shots(driver, [f"move {x} {y}", f"down {x} {y} {button}", "shot"])[0]
            check(f"a final {button} press at ({x}, {y}) draws the driver's picture", cdp.difference(got, want, w))
        check("no console message afterwards", "; ".join(browser.problems))
    except cdp.Failure as e:
        check("the run", str(e))
        if browser:
            print(f"--- {browser.name}'s output:\n" + browser.browser_log()[-3000:])
    finally:
        if browser:
            browser.close()
        server.stop()
        log.close()
        os.unlink(log.name)
    print(f"{len(failures)} check(s) failed" if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
