"""Fingers that join a touch gesture late, in headless Chromium (Input.dispatchTouchEvent), against
the native driver's pixels: one finger gives the left picture, a second 100 ms later the right one
and a third a second after that the middle one, each at the first finger's position, exactly as a
mouse user's release of one button and press of the next; the first finger's drag drives the
middle picture; lifting fingers changes nothing until the last one lifts, which releases the
button (a move then draws nothing). Each step is stated as the driver's commands.
usage: python3 fingers_test.py WEB_DIR DRIVER   (status 77: no Chromium on this machine)"""
import os
import sys
import time

import cdp

failures = []


def check(what, problem):
    print(("FAIL: " if problem else "ok:   ") + what + (f": {problem}" if problem else ""))
    if problem:
        failures.append(what)


def main():
    web, driver = sys.argv[1], [sys.argv[2]]
    chromium = cdp.find_chromium()
    if not chromium:
        print("SKIP: no chromium (Debian package chromium)")
        return cdp.SKIP
    if not os.path.isfile(os.path.join(web, "index.html")):
        print(f"FAIL: no page at {web}/index.html")
        return 1
    log = open(os.path.join(os.environ.get("TMPDIR", "/tmp"), f"orbivane-fingers-test-{os.getpid()}.log"), "w")
    server = cdp.Server(web, log)
    browser = None
    try:
        browser = cdp.Browser(chromium)
        browser.load(server.url())
        a, b, c = (10, 250, 200), (11, 300, 230), (12, 330, 260)
        # (what, the touch events, the driver's commands for them)
        steps = [
            ("one finger: the left picture", [("touchStart", [a], 0)],
             ["move 250 200", "down 250 200 left"]),
            ("a second finger 100 ms later: the right picture", [("touchStart", [a, b], 0.1)],
             ["up 250 200 left", "down 250 200 right"]),
            ("a third finger 1 s later: the middle picture", [("touchStart", [a, b, c], 1.0)],
             ["up 250 200 right", "down 250 200 middle"]),
            ("the first finger's drag", [("touchMove", [(10, 255, 204), b, c], 0), ("touchMove", [(10, 262, 210), b, c], 0)],
             ["move 255 204 middle", "move 262 210 middle"]),
            ("the first finger lifts: nothing changes", [("touchEnd", [(10, 262, 210)], 0)], []),
            ("the second lifts, the third moves: nothing changes", [("touchEnd", [b], 0), ("touchMove", [(12, 200, 240)], 0)], []),
            ("the last lifts and a mouse move follows: no picture", [("touchEnd", [], 0), ("mouse", [], 0)],
             ["up 262 210 middle", "move 300 150"]),
        ]
        commands, shots = [], []
        landed = time.monotonic()
        for what, events, cmds in steps:
            for kind, points, after in events:
                if after:  # the finger lands that long after the one before it
                    time.sleep(max(0.0, landed + after - time.monotonic()))
                if kind == "mouse":
                    browser.mouse("mouseMoved", 300, 150)
                else:
                    browser.touch(kind, points)
                if kind == "touchStart":
                    landed = time.monotonic()
                # Chromium hands a touch move to the page with the next frame, after its answer.
                browser.eval("new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))")
                browser.idle()  # also the gesture's decision, which a timer of the page makes
            shots.append((what, browser.pixels()))
            commands += cmds + ["shot"]
        want = cdp.driver_shots(driver, commands)
        print("the driver's commands:", "; ".join(commands))
        for (what, shot), w in zip(shots, want):
            check(what, cdp.difference(shot[2], w, shot[0]))
        check("no console message, exception or failed request", "; ".join(browser.problems))
    except cdp.Failure as e:
        check("the run", str(e))
        if browser:
            print("--- Chromium's output:\n" + browser.chromium_log()[-3000:])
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
