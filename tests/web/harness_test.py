"""The browser harness itself, on the stand-in page of fixtures/: input lands on the program pixel
it names at device scale 2, the canvas reads back exactly what was drawn, one to three fingers
arrive as the stand-in counts them, the page's and the service worker's messages and a missing
file are all heard, and a reload with the server gone comes from the worker.
usage: python3 harness_test.py [--engine chromium|firefox|webkit]   (status 77: no such browser here)"""
import argparse
import os
import sys

import harness

BLUE, RED, YELLOW, BLACK = b"\x00\x00\xff", b"\xff\x00\x00", b"\xff\xff\x00", b"\x00\x00\x00"
failures = []


def check(what, problem):
    print(("FAIL: " if problem else "ok:   ") + what + (f": {problem}" if problem else ""))
    if problem:
        failures.append(what)


def square(pixels, x, y):
    """The colour of the stand-in's 5 x 5 square at program point (x, y), or a note of what is amiss:
    all its device pixels must share it and the pixels just outside it must be black."""
    w, h, rgb = pixels
    k = w // harness.WIDTH
    at = lambda px, py: rgb[3 * (py * w + px): 3 * (py * w + px) + 3]  # noqa: E731
    inside = {at(px, py) for px in range(k * x, k * (x + 5)) for py in range(k * y, k * (y + 5))}
    outside = {at(k * x - 1, k * y), at(k * (x + 5), k * y), at(k * x, k * y - 1), at(k * x, k * (y + 5))}
    if len(inside) != 1 or outside != {BLACK}:
        return f"not one square of k x k blocks: {sorted(c.hex() for c in inside)} inside, {sorted(c.hex() for c in outside)} round it"
    return inside.pop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", default="chromium", choices=("chromium", "firefox", "webkit"))
    engine = parser.parse_args().engine
    find, Browser = harness.engine(engine)
    program = find()
    if not program:
        print(f"SKIP: no {engine} on this machine")
        return harness.SKIP
    log = open(os.devnull, "w")
    server = harness.Server(os.path.join(harness.HERE, "fixtures"), log)
    browser = Browser(program, scale=2)
    try:
        browser.load(server.url())
        play = harness.Player(browser)
        for x, y, button, colour in ((100, 100, "left", BLUE), (200, 150, "middle", YELLOW), (701, 480, "right", RED)):
            play("move", x, y)
            play("down", x, y, button)
            play("up", x, y, button)
            got = square(play("shot"), x, y)
            check(f"a {button} press at ({x}, {y}) reads back as its 2 x 2 blocks", None if got == colour else got)
        for n, colour in ((1, BLUE), (2, RED), (3, YELLOW)):
            points = [(n * 10 + i, 300 + 20 * n, 100 + 30 * i) for i in range(n)]
            browser.touch("touchStart", points)
            browser.touch("touchEnd", [])
            browser.idle()
            got = square(browser.pixels(), points[-1][1], points[-1][2])
            check(f"{n} finger(s): the last lands as finger {n}", None if got == colour else got)
        check("no message from a quiet page", "; ".join(browser.problems))
        browser.load(server.url(), reload=True)
        browser.eval("console.error('page'), navigator.serviceWorker.controller.postMessage('worker')")
        browser.eval("fetch('missing.txt').then(r => r.status)")
        browser.eval("(new Image().src = 'http://127.0.0.2:9/elsewhere.png', 0)")  # refused by the policy
        browser.eval("""new Promise((done) => { const i = document.createElement('img');
            i.onload = i.onerror = () => { i.remove(); done(0); }; i.src = 'missing.png'; document.body.appendChild(i); })""")
        browser.idle()
        for heard in browser.hears:
            for _ in range(50):
                if any(p.startswith(heard) for p in browser.problems):
                    break
                browser.eval("new Promise(r => setTimeout(r, 20))")
            check(f"heard: {heard}", None if any(p.startswith(heard) for p in browser.problems)
                  else "; ".join(browser.problems) or "nothing")
        browser.problems.clear()
        server.stop()
        browser.load(server.url(), reload=True)
        got = browser.pixels()[2]
        check("a reload with the server gone comes from the worker",
              None if got.count(0) == len(got) and not browser.problems else "; ".join(browser.problems))
    except harness.Failure as e:
        check("the run", str(e))
        print(f"--- {browser.name}'s output:\n" + browser.browser_log()[-3000:])
    finally:
        browser.close()
        server.stop()
    print(f"{len(failures)} check(s) failed" if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
