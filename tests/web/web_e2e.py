"""The web page end to end, beside the scenarios that every display runs (ScenarioTest.cpp, whose
Chromium driver is web/ChromiumDisplay.cpp): what only a page has. The page of build-web/site in
a headless Chromium, driven through its DevTools protocol: its canvas's backing store and CSS
size at device pixel ratios 1, 1.5 and 2 with its pixels judged by web_expected against the
layer's own drawing on the headless backend, its title, icon and requests, real touch and pen
input, the browser's menu kept off the canvas, pointer capture, idle CPU, and the sentence the
page shows when it cannot run.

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

    def test_the_browsers_menu_stays_off_the_canvas(self):
        # The right button's press itself is the scenarios' (ClicksAndEachButtonOnTheBars).
        b = self.browser
        self.load(self.RATIO)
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
        # The browser's own upkeep, stretched on a loaded machine; a page that kept drawing or
        # polling would be busy for most of the three seconds.
        self.assertLess(tasks, 0.3)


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
