"""The web page's costs, in a headless Chromium on a local server (tests/web/devtools.py):

- size: each file of the site and all of them, gzipped (gzip -9), as a server would send them;
- first frame: from the navigation's start to the program's first present (the whole layout,
  drawn into the canvas), to the start of the browser frame that shows it (its
  requestAnimationFrame) and to that frame's end (a task queued from it), seen by a script of
  the benchmark's (not the page's) run in the page before its own; medians of --loads loads;
- press: a real mouse press on the top bar (Input.dispatchMouseEvent), each moving the thumb:
  whether the page presents the change before the next browser frame begins (so that frame
  draws it), counted by a requestAnimationFrame loop of the benchmark's run only around the
  press, and the time from the event to the present; medians of --presses presses.

    bench/web.py [--loads 21] [--presses 41] SITE [OTHER_SITE...]

Several sites are measured in the same run, their loads alternating.
"""
import argparse
import gzip
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import devtools  # noqa: E402

# Run before the page's own scripts: records when the program first presents, the frame after it,
# and for presses, the frame of each event and of the present that answers it. Frames are counted
# by a requestAnimationFrame loop of the benchmark's, started only around a press.
PROBE = """
(() => {
  const probe = window.__probe = {presents: [], frame: 0, counting: false};
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function(...args) {
    const at = performance.now();
    probe.presents.push({at, frame: probe.frame});
    if (probe.presents.length === 1)
      requestAnimationFrame(() => {
        probe.firstFrame = performance.now();
        setTimeout(() => probe.firstFrameDone = performance.now());
      });
    return put.apply(this, args);
  };
  probe.count = () => {
    probe.counting = true;
    const tick = t => { probe.frame++; probe.frameAt = t; if (probe.counting) requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
  };
  addEventListener('pointerdown', e => {
    probe.down = {at: e.timeStamp, frame: probe.frame, presents: probe.presents.length};
  }, true);
})();
"""


def gz(path):
    with open(path, "rb") as f:
        return len(gzip.compress(f.read(), 9))


def first_frame(browser, server):
    browser.call("Page.navigate", url=server.url)
    browser.wait_event("Page.loadEventFired")
    if not browser.wait_for("window.__probe.firstFrameDone !== undefined", 20):
        raise RuntimeError("no first frame")
    return browser.evaluate("[__probe.presents[0].at, __probe.firstFrame, __probe.firstFrameDone]")


def press(browser, x):
    b = browser
    b.evaluate("__probe.count()")
    b.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
    b.mouse("mousePressed", x, 16)
    # A press where the thumb already stands changes nothing: no present, and it is not counted.
    moved = b.wait_for("__probe.down && __probe.presents.length > __probe.down.presents", 2)
    b.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
    r = b.evaluate("""(() => {
      const d = __probe.down, p = __probe.presents[d.presents];
      __probe.counting = false;
      return p ? [p.frame - d.frame, p.at - d.at] : null;
    })()""") if moved else None
    b.mouse("mouseReleased", x, 16, buttons=0)
    b.evaluate("__probe.down = null; __probe.counting = false")
    return r


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--loads", type=int, default=21)
    parser.add_argument("--presses", type=int, default=41)
    parser.add_argument("sites", nargs="+")
    args = parser.parse_args()

    for site in args.sites:
        sizes = {name: gz(os.path.join(site, name)) for name in sorted(os.listdir(site))}
        print("%s: %s; all %d bytes gzipped (%.1f KB)" % (
            site, ", ".join("%s %d" % kv for kv in sizes.items()), sum(sizes.values()),
            sum(sizes.values()) / 1024))

    servers = [devtools.Server(site) for site in args.sites]
    loads = [[] for _ in args.sites]
    presses = [[] for _ in args.sites]
    with devtools.Browser() as b:
        b.call("Page.enable")
        b.call("Page.addScriptToEvaluateOnNewDocument", source=PROBE)
        b.set_ratio(1)
        for _ in range(2):  # warm-up loads, not counted: the browser's own first start
            for server in servers:
                first_frame(b, server)
        for _ in range(args.loads):
            for i, server in enumerate(servers):
                loads[i].append(first_frame(b, server))
        for i, server in enumerate(servers):
            first_frame(b, server)
            k = 0
            while len(presses[i]) < args.presses and k < 4 * args.presses:
                r = press(b, 40 if k % 2 else 180)  # the thumb to one end, then to the other
                k += 1
                if r is not None:
                    presses[i].append(r)
    for server in servers:
        server.close()

    for site, l, p in zip(args.sites, loads, presses):
        present, frame, done = (statistics.median(x[k] for x in l) for k in range(3))
        print("%s: first frame: presented %.1f ms after navigation, its browser frame starts at "
              "%.1f ms and ends at %.1f ms (medians of %d loads; frame start %.1f .. %.1f)" % (
                  site, present, frame, done, len(l), min(x[1] for x in l),
                  max(x[1] for x in l)))
        nextFrame = sum(1 for x in p if x[0] == 0)
        print("%s: press drawn in the next browser frame in %d of %d presses (presented before "
              "it began), %.2f ms after the event (median)" % (
                  site, nextFrame, len(p), statistics.median(x[1] for x in p)))

if __name__ == "__main__":
    main()
