"""The web page end to end: the page of build-web/site in a headless Chromium, driven through its
DevTools protocol with real mouse, touch and pen input, its screenshots at device pixel ratios 1,
1.5 and 2 judged by web_expected against the layer's own drawing on the headless backend, a live
change of ratio, the accessibility tree as Chromium builds it, idle CPU, and the sentence the page
shows when it cannot run.

Environment: GLIDEBOX_WEB_SITE (the site folder), GLIDEBOX_WEB_EXPECTED (the web_expected tool),
GLIDEBOX_SHOTS_DIR (where screenshots are left to be looked at).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402

SITE = os.environ.get("GLIDEBOX_WEB_SITE", "build-web/site")
EXPECTED = os.environ.get("GLIDEBOX_WEB_EXPECTED", "build/tests/web_expected")
SHOTS = os.environ.get("GLIDEBOX_SHOTS_DIR", tempfile.gettempdir())
SCALES = {1: 120, 1.5: 180, 2: 240}


def device(ratio, css):
    return int(css * ratio)


class Page(unittest.TestCase):
    """One browser and one server for the suite; each test loads the page afresh."""

    @classmethod
    def setUpClass(cls):
        cls.server = devtools.Server(SITE)
        cls.browser = devtools.Browser()
        cls.browser.call("Page.enable")
        cls.work = tempfile.mkdtemp(prefix="glidebox-web-")

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def load(self, ratio, url=None):
        """Loads the page at `ratio` and waits for its first frame; loads it again while the
        random start hides part of the red square. Returns the shot of the first frame."""
        b = self.browser
        b.set_ratio(ratio)
        for _ in range(8):
            b.call("Page.navigate", url=url or self.server.url)
            b.wait_event("Page.loadEventFired")
            self.assertTrue(b.wait_for("document.title === 'Glidebox' && "
                                       "document.getElementById('accessible').childElementCount"),
                            b.evaluate("document.getElementById('status').textContent"))
            shot = self.shot(ratio)
            if self.judge(shot, ratio, name="probe")[0] != 2:
                return shot
        self.fail("the red square stayed hidden at every start")

    def shot(self, ratio):
        return self.browser.screenshot(246, 248)

    def judge(self, shot, ratio, name, before=None, steps=()):
        """web_expected's verdict on `shot`: (exit code, its report)."""
        path = os.path.join(self.work, name + ".ppm")
        shot.write_ppm(path)
        args = [EXPECTED, path, str(SCALES[ratio])]
        if before is not None:
            before_path = os.path.join(self.work, name + "-before.ppm")
            before[0].write_ppm(before_path)
            args += ["--from", before_path, str(SCALES[before[1]])]
        args += [str(s) for s in steps]
        p = subprocess.run(args, capture_output=True, text=True)
        return p.returncode, p.stdout + p.stderr

    def assertShows(self, shot, ratio, name, before=None, steps=()):
        shot.write_ppm(os.path.join(SHOTS, "web-" + name + ".ppm"))
        code, report = self.judge(shot, ratio, name, before, steps)
        self.assertEqual(code, 0, name + ": " + report)

    def settle(self):
        """Until the page has drawn what its last input made: two frames."""
        self.browser.evaluate("new Promise(r => requestAnimationFrame(() => "
                              "requestAnimationFrame(r)))")


class Layout(Page):
    def test_layout_at_each_ratio(self):
        for ratio, size in ((1, (246, 248)), (1.5, (369, 372)), (2, (492, 496))):
            with self.subTest(ratio=ratio):
                shot = self.load(ratio)
                self.assertEqual((shot.width, shot.height), size)
                canvas = self.browser.evaluate(
                    "(c => [c.width, c.height, c.getBoundingClientRect().width, "
                    "c.getBoundingClientRect().height])(document.getElementById('canvas'))")
                self.assertEqual(canvas, [*size, 246, 248], "backing store and CSS size")
                self.assertShows(shot, ratio, "start-%g" % ratio)

    def test_live_ratio_change_rescales_in_place(self):
        # As a browser's zoom does, the change of ratio comes with a new CSS viewport: Chromium
        # reports a changed resolution at the rendering that follows.
        before = self.load(1)
        self.browser.set_ratio(2, width=420, height=420)
        self.assertTrue(self.browser.wait_for("document.getElementById('canvas').width === 492"))
        self.settle()
        after = self.shot(2)
        self.assertShows(after, 2, "ratio-1-to-2", before=(before, 1), steps=["scale", 240])
        self.browser.set_ratio(1.5, width=440, height=440)
        self.assertTrue(self.browser.wait_for("document.getElementById('canvas').width === 369"))
        self.settle()
        self.assertShows(self.shot(1.5), 1.5, "ratio-1-to-2-to-1.5", before=(before, 1),
                         steps=["scale", 240, "scale", 180])

    def test_page_identity_and_requests(self):
        b = self.browser
        b.call("Network.enable")
        b.events.clear()
        self.load(1)
        self.assertEqual(b.evaluate("document.title"), "Glidebox")
        icon = b.evaluate("document.querySelector('link[rel=icon]').href")
        self.assertTrue(icon.startswith("data:image/png;base64,"), icon[:40])
        urls = [e["params"]["request"]["url"] for e in b.events
                if e["method"] == "Network.requestWillBeSent"]
        b.call("Network.disable")
        self.assertTrue(urls)
        outside = [u for u in urls if not u.startswith(self.server.url) and
                   not u.startswith("data:")]
        self.assertEqual(outside, [])
        names = {u[len(self.server.url):] for u in urls if u.startswith(self.server.url)}
        self.assertEqual(names, {"", "glidebox.js", "glidebox.wasm"})
        self.assertEqual(sorted(os.listdir(SITE)), ["glidebox.js", "glidebox.wasm", "index.html"])


class Input(Page):
    RATIO = 1.5

    def css(self, x, y):
        """The CSS point of the device pixel (x, y) of the canvas at RATIO: its centre."""
        return (x + 0.5) / self.RATIO, (y + 0.5) / self.RATIO

    def act_and_judge(self, name, before, steps, act):
        act()
        self.settle()
        shot = self.shot(self.RATIO)
        self.assertShows(shot, self.RATIO, name, before=(before, self.RATIO), steps=steps)
        return shot

    def test_mouse_buttons(self):
        b = self.browser
        start = self.load(self.RATIO)
        # Where the bars are at 1.5: the top bar 12,12 301 x 25, the right bar 324,48 30 x 300.
        cases = [
            ("left", 200, 24), ("right", 30, 24), ("middle", 338, 300), ("left", 338, 60),
        ]
        shot, steps = start, []
        for button, x, y in cases:
            steps += ["click", x, y, button]
            shot = self.act_and_judge("mouse-%s-%d-%d" % (button, x, y), start, steps,
                                      lambda: b.click(*self.css(x, y), button=button))
        # The browser's menu does not open over the canvas.
        b.evaluate("window.menuShown = null; addEventListener('contextmenu', "
                   "e => window.menuShown = !e.defaultPrevented)")
        b.click(*self.css(100, 100), button="right")
        self.assertTrue(b.wait_for("window.menuShown !== null"))
        self.assertFalse(b.evaluate("window.menuShown"))

    def test_a_press_captured_ends_outside_the_canvas(self):
        b = self.browser
        start = self.load(self.RATIO)
        b.evaluate("window.captured = []; document.getElementById('canvas')"
                   ".addEventListener('gotpointercapture', e => captured.push(e.pointerType))")
        x, y = self.css(200, 24)
        b.mouse("mousePressed", x, y)
        b.mouse("mouseMoved", 380, 390)  # off the canvas, held
        b.mouse("mouseReleased", 380, 390, buttons=0)
        self.assertEqual(b.evaluate("captured"), ["mouse"])
        # The layer saw the release: the next click on the bar is a press of its own.
        self.act_and_judge("capture-then-click", start, ["click", 200, 24, "left", "click", 40,
                                                         24, "left"],
                           lambda: b.click(*self.css(40, 24)))

    def test_touch_acts_as_the_left_button_of_the_first_finger(self):
        b = self.browser
        start = self.load(self.RATIO)
        self.assertEqual(b.evaluate("getComputedStyle(document.getElementById('canvas'))"
                                    ".touchAction"), "none")
        top = self.css(250, 24)
        right = self.css(338, 250)

        def one_finger():
            b.touch("touchStart", [top])
            b.touch("touchEnd", [])

        self.act_and_judge("touch", start, ["click", 250, 24, "left"], one_finger)

        def two_fingers():  # the second finger, on the right bar, does nothing
            b.touch("touchStart", [top])
            b.touch("touchStart", [top, right])
            b.touch("touchEnd", [top])
            b.touch("touchEnd", [])

        self.act_and_judge("touch-two-fingers", start,
                           ["click", 250, 24, "left", "click", 250, 24, "left"], two_fingers)

    def test_pen_acts_as_the_left_button(self):
        b = self.browser
        start = self.load(self.RATIO)
        x, y = self.css(338, 280)

        def stroke():
            b.pen("mouseMoved", x, y, buttons=0)
            b.pen("mousePressed", x, y)
            b.pen("mouseReleased", x, y, buttons=0)

        self.act_and_judge("pen", start, ["click", 338, 280, "left"], stroke)


class Accessible(Page):
    def tree(self):
        nodes = self.browser.call("Accessibility.getFullAXTree")["nodes"]
        by_id = {n["nodeId"]: n for n in nodes}
        groups = {}
        for n in nodes:
            if n.get("ignored") or n.get("role", {}).get("value") != "group":
                continue
            name = n.get("name", {}).get("value", "")
            text = []

            def texts(m):
                for c in m.get("childIds", []):
                    child = by_id.get(c)
                    if not child:
                        continue
                    if child.get("role", {}).get("value") == "StaticText":
                        text.append(child.get("name", {}).get("value", ""))
                    elif child.get("role", {}).get("value") != "group":
                        texts(child)

            texts(n)
            box = self.browser.call("DOM.getBoxModel", backendNodeId=n["backendDOMNodeId"])
            q = box["model"]["border"]
            groups[name] = ("".join(text), (q[0], q[1], q[4] - q[0], q[5] - q[1]))
        regions = [n.get("name", {}).get("value") for n in nodes
                   if n.get("role", {}).get("value") == "region" and not n.get("ignored")]
        return regions, groups

    def test_tree_mirrors_the_panels_and_follows_a_change(self):
        b = self.browser
        b.call("Accessibility.enable")
        b.call("DOM.enable")
        shot = self.load(1.5)
        regions, groups = self.tree()
        self.assertEqual(regions, ["Glidebox"])
        self.assertEqual(sorted(groups), sorted(["Field", "Red square", "Green square",
                                                 "Top bar", "Top thumb", "Right bar",
                                                 "Right thumb"]))
        self.assertEqual(groups["Green square"][0], "X")
        self.assertEqual(groups["Red square"][0], "")
        # Bounds in CSS pixels, each within a device pixel of where the shot draws the panel.
        colours = {"Field": 0xFFFFFF, "Red square": 0xFF0000, "Green square": 0x00FF00}
        for name, colour in colours.items():
            left, top, width, height = [v * 1.5 for v in groups[name][1]]
            xs = [x for y in range(shot.height) for x in range(shot.width)
                  if shot.at(x, y) == colour and left - 2 <= x < left + width + 2 and
                  top - 2 <= y < top + height + 2]
            self.assertTrue(xs, name)
            drawn_left = min(xs) - (0 if colour == 0xFFFFFF else 1)
            self.assertLessEqual(abs(drawn_left - left), 1, name)
        # A click on the red square moves the caption; the tree follows.
        red_left, red_top, _, _ = groups["Red square"][1]
        if groups["Red square"][1] == groups["Green square"][1]:
            self.skipTest("the squares coincide")
        b.click(red_left + 3, red_top + 3)
        self.settle()
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and self.tree()[1]["Red square"][0] != "X":
            time.sleep(0.05)
        _, groups = self.tree()
        self.assertEqual(groups["Red square"][0], "X")
        self.assertEqual(groups["Green square"][0], "")
        self.assertEqual(groups["Top thumb"][1][0], groups["Top bar"][1][0] + red_left -
                         groups["Field"][1][0])
        b.call("Accessibility.disable")


class Idle(Page):
    def test_nothing_runs_while_idle(self):
        b = self.browser
        self.load(1)
        b.call("Performance.enable")
        time.sleep(0.5)

        def metrics():
            return {m["name"]: m["value"] for m in b.call("Performance.getMetrics")["metrics"]}

        first = metrics()
        time.sleep(3)
        last = metrics()
        b.call("Performance.disable")
        script = last["ScriptDuration"] - first["ScriptDuration"]
        tasks = last["TaskDuration"] - first["TaskDuration"]
        print("idle 3 s: script %.2f ms, tasks %.2f ms" % (script * 1e3, tasks * 1e3))
        self.assertLess(script, 0.002)  # a timer or a frame loop runs script each time
        self.assertLess(tasks, 0.05)


class Failure(Page):
    """What the page says when it cannot run: one sentence, and no window."""

    def sentence(self, server, setup=None):
        b = self.browser
        b.set_ratio(1)
        if setup:
            script = b.call("Page.addScriptToEvaluateOnNewDocument", source=setup)
        b.call("Page.navigate", url=server.url)
        b.wait_event("Page.loadEventFired")
        ok = b.wait_for("document.getElementById('status').textContent !== ''")
        text = b.evaluate("document.getElementById('status').textContent")
        hidden = b.evaluate("getComputedStyle(document.getElementById('window')).display")
        if setup:
            b.call("Page.removeScriptToEvaluateOnNewDocument", identifier=script["identifier"])
        self.assertTrue(ok, "no sentence")
        self.assertEqual(hidden, "none")
        self.assertRegex(text, r"^Glidebox cannot run in this page: [^\n]+\.$")
        self.assertNotIn(". ", text, "one sentence")
        return text

    def test_each_failure_gives_one_sentence(self):
        size = os.path.getsize(os.path.join(SITE, "glidebox.wasm"))
        cases = [
            ("truncated", {"truncate": {"glidebox.wasm": size // 2}}, None,
             "glidebox.wasm is damaged or incomplete"),
            ("wrong type", {"types": {"glidebox.wasm": "application/octet-stream"}}, None,
             "served as application/octet-stream, not application/wasm"),
            ("missing", {"missing": {"glidebox.wasm"}}, None, "did not load (HTTP 404)"),
            ("no WebAssembly", {}, "delete window.WebAssembly", "this browser has no WebAssembly"),
        ]
        for name, options, setup, reason in cases:
            with self.subTest(name), devtools.Server(SITE, **options) as server:
                self.assertIn(reason, self.sentence(server, setup))


if __name__ == "__main__":
    unittest.main()
