"""The web page as a display of the end-to-end scenarios (ChromiumDisplay.cpp drives it): a
headless Chromium showing the page of a site folder on a local server, spoken to through the
DevTools protocol (devtools.py). Input carries a clock of the test's own, as the scenarios' twin
counts it: a press or a release moves it on by 10 ms, a pause by its length. Commands come one a line on standard input as JSON; each is
answered on standard output by a line "ok", "fail" or "error REASON", or for a list by a line
"list N" and N lines:

  {"start": SCALE}             loads the page at devicePixelRatio SCALE/120 (fail: it never drew)
  {"shot": PATH}               writes the canvas's pixels as the screen shows them, as PPM
  {"move": [X, Y]}             the mouse to the canvas's device pixel (X, Y)
  {"press": B} {"release": B}  B: "left", "right" or "middle"
  {"pause": MS}                MS milliseconds pass on the input's clock before its next event
  {"scale": SCALE}             devicePixelRatio changes while the page runs, with its viewport
  {"tree": true}               the accessible tree as Chromium builds it: a list, a node a line,
                               its depth, role, left, top, right, bottom (device pixels), name
                               and text, separated by tabs
  {"complaints": true}         what the page reported as a fault, a list: errors on its
                               console, uncaught exceptions and its failure sentence
"""
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402

BITS = {"left": 1, "right": 2, "middle": 4}


class Page:
    def __init__(self, site):
        self.server = devtools.Server(site)
        self.browser = devtools.Browser()
        for domain in ("Page", "Runtime", "DOM", "Accessibility"):
            self.browser.call(domain + ".enable")
        self.ratio = 1
        self.at = (0, 0)
        self.buttons = 0
        self.complaints = []
        self.viewport = 0
        self.clock = time.time()  # the input's, in seconds

    def collect(self):
        b = self.browser
        for e in list(b.events):
            if e["method"] == "Runtime.consoleAPICalled" and e["params"]["type"] == "error":
                self.complaints.append(" ".join(str(a.get("value", a.get("description", "")))
                                                for a in e["params"]["args"]))
            elif e["method"] == "Runtime.exceptionThrown":
                self.complaints.append(e["params"]["exceptionDetails"].get("text", "exception"))
        b.events.clear()

    def set_ratio(self, scale):
        # A new viewport with each ratio, as a zoom brings: Chromium reports the changed
        # resolution at the rendering that follows.
        self.viewport = (self.viewport + 1) % 2
        self.ratio = scale / 120
        self.browser.set_ratio(self.ratio, width=1100 + self.viewport, height=1100)

    def start(self, scale):
        self.set_ratio(scale)
        self.browser.call("Page.navigate", url=self.server.url)
        self.browser.wait_event("Page.loadEventFired", 30)
        self.buttons = 0
        self.complaints = []
        self.clock = max(self.clock, time.time())
        return self.browser.wait_for(
            "document.getElementById('accessible').childElementCount > 0", 20)

    def css(self, x, y):
        return (x + 0.5) / self.ratio, (y + 0.5) / self.ratio

    def mouse(self, kind, button="none"):
        self.browser.mouse(kind, *self.css(*self.at), button=button, buttons=self.buttons,
                           timestamp=self.clock)
        if kind != "mouseMoved":
            self.clock += 0.010

    def shot(self, path):
        width, height = self.browser.evaluate(
            "(b => [b.width, b.height])(document.getElementById('canvas')"
            ".getBoundingClientRect())")
        self.browser.screenshot(width, height).write_ppm(path)

    def tree(self):
        b = self.browser
        nodes = b.call("Accessibility.getFullAXTree")["nodes"]
        by_id = {n["nodeId"]: n for n in nodes}
        role = lambda n: n.get("role", {}).get("value")  # noqa: E731
        out = []

        def box(n):
            q = b.call("DOM.getBoxModel", backendNodeId=n["backendDOMNodeId"])["model"]["border"]
            return [round(v * self.ratio) for v in (q[0], q[1], q[4], q[5])]

        def text(n):
            parts = []
            for c in n.get("childIds", []):
                child = by_id.get(c)
                if not child or role(child) == "group":
                    continue
                if role(child) == "StaticText":
                    parts.append(child.get("name", {}).get("value", ""))
                else:
                    parts.extend(text(child))
            return parts

        def visit(n, depth):
            if role(n) in ("region", "group") and not n.get("ignored"):
                hidden = any(p.get("name") == "hidden" and p.get("value", {}).get("value")
                             for p in n.get("properties", []))
                fields = [depth, "window" if role(n) == "region" else "panel", *box(n),
                          n.get("name", {}).get("value", ""), "".join(text(n)),
                          "hidden" if hidden else "showing"]
                out.append("\t".join(str(f).replace("\t", " ").replace("\n", " ")
                                      for f in fields))
                depth += 1
            for c in n.get("childIds", []):
                if c in by_id:
                    visit(by_id[c], depth)

        root = next(n for n in nodes if not n.get("parentId"))
        visit(root, 0)
        return out

    def handle(self, command):
        if "start" in command:
            return "ok" if self.start(command["start"]) else "fail"
        if "shot" in command:
            self.shot(command["shot"])
        elif "move" in command:
            self.at = tuple(command["move"])
            self.mouse("mouseMoved")
        elif "press" in command:
            self.buttons |= BITS[command["press"]]
            self.mouse("mousePressed", command["press"])
        elif "release" in command:
            self.buttons &= ~BITS[command["release"]]
            self.mouse("mouseReleased", command["release"])
        elif "pause" in command:
            self.clock += command["pause"] / 1000
        elif "scale" in command:
            self.set_ratio(command["scale"])
            self.browser.wait_for("GB.scale === %d" % command["scale"], 10)
        elif "tree" in command:
            return self.tree()
        elif "complaints" in command:
            self.collect()
            status = self.browser.evaluate(
                "(s => s ? s.textContent : '')(document.getElementById('status'))")
            return [c.replace("\n", " ") for c in self.complaints + ([status] if status else [])]
        return "ok"


def main():
    page = Page(sys.argv[1])
    try:
        for line in sys.stdin:
            try:
                reply = page.handle(json.loads(line))
            except Exception as e:  # the driver reports it; the page lives on
                reply = ("error %s: %s" % (type(e).__name__, e)).replace("\n", " ")
            if isinstance(reply, list):
                reply = "\n".join(["list %d" % len(reply)] + reply)
            sys.stdout.write(reply + "\n")
            sys.stdout.flush()
    finally:
        page.browser.close()
        page.server.close()


if __name__ == "__main__":
    main()
