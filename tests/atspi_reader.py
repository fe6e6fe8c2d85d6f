#!/usr/bin/python3
"""Reads an application's accessible tree with pyatspi, as a screen reader would.

  atspi_reader.py dump NAME            the tree of the application NAME, one line a node:
                                       depth, role, name, text, x, y, width, height (screen
                                       coordinates), states; tab-separated
  atspi_reader.py listen NAME SECONDS  prints "ready" once listening, then a line per event of
                                       NAME: "event", its type, the source's name, the event's
                                       text, and time.monotonic_ns() when it came; ends after
                                       SECONDS
  atspi_reader.py apps                 the names of the applications on the desktop

Exit status 2 when the application is not on the desktop (within a few seconds).
"""
import sys
import time

import pyatspi
from gi.repository import GLib


def find_app(name, wait_s=10.0):
    end = time.monotonic() + wait_s
    while True:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name:
                return app
        if time.monotonic() > end:
            return None
        time.sleep(0.1)


def text_of(node):
    try:
        text = node.queryText()
    except NotImplementedError:
        return ""
    return text.getText(0, -1)


def line(depth, node):
    x, y, w, h = 0, 0, 0, 0
    try:
        ext = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        x, y, w, h = ext.x, ext.y, ext.width, ext.height
    except NotImplementedError:
        pass
    states = ",".join(sorted(pyatspi.stateToString(s) for s in node.getState().getStates()))
    fields = [str(depth), node.getRoleName(), node.name, text_of(node), str(x), str(y), str(w),
              str(h), states]
    return "\t".join(f.replace("\t", " ").replace("\n", " ") for f in fields)


def dump(node, depth=0, out=None, limit=10000):
    out = [] if out is None else out
    out.append(line(depth, node))
    for i in range(node.childCount):
        if len(out) >= limit:
            break
        child = node.getChildAtIndex(i)
        if child is not None:
            dump(child, depth + 1, out, limit)
    return out


def listen(name, seconds):
    app = find_app(name)
    if app is None:
        return 2

    def on_event(event):
        try:
            if event.host_application is None or event.host_application.name != name:
                return
            source = event.source.name if event.source is not None else ""
        except Exception:  # the source may be gone by now
            return
        any_data = event.any_data if isinstance(event.any_data, str) else ""
        print("event\t%s\t%s\t%s\t%d" % (event.type, source, any_data, time.monotonic_ns()),
              flush=True)

    kinds = ["object:text-changed", "object:property-change:accessible-name",
             "object:bounds-changed", "object:children-changed"]
    pyatspi.Registry.registerEventListener(on_event, *kinds)

    def ready():
        print("ready", flush=True)
        return False

    GLib.idle_add(ready)
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop())
    pyatspi.Registry.start()
    return 0


def main(argv):
    if len(argv) >= 3 and argv[1] == "dump":
        app = find_app(argv[2])
        if app is None:
            return 2
        print("\n".join(dump(app)), flush=True)
        return 0
    if len(argv) >= 4 and argv[1] == "listen":
        return listen(argv[2], float(argv[3]))
    if len(argv) >= 2 and argv[1] == "apps":
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            print(app.name if app is not None else "")
        return 0
    print(__doc__, file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
