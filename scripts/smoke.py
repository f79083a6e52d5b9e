#!/usr/bin/python3
"""The built window on a real (virtual) X display, driven as a window manager
and a user would: start it in a folder with voc.txt and an old `test`, click
"Start bred module", ping it mid-run (_NET_WM_PING, answered within 0.5 s),
then end it mid-run, once through WM_DELETE_WINDOW and once through SIGTERM:
it must exit 0 within 2 s and leave the old `test` as it was and nothing else
in the folder. Also checks that its WM_CLASS is the desktop file's
StartupWMClass. Runs under xvfb-run (scripts/smoke, or ctest's window_smoke);
prints the measured times. Needs Debian's python3-xlib.

With --installed, the program is the installed one, and it is also started
as a desktop menu starts it: from a folder without voc.txt and with a fresh
home, a bred run and then an obr run must complete, reading the installed
vocabulary and writing their files to ~/.local/share/morvane.

    smoke.py MORVANE DESKTOP_FILE [--installed]
"""

import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from Xlib import X, display, protocol
from Xlib.ext import xtest

PING_LIMIT = 0.5
EXIT_LIMIT = 2.0
OLD_TEST = b"old text\n"
BUTTON1_CENTRE = (392 + 64, 96 + 32)
BUTTON2_CENTRE = (392 + 64, 232 + 32)
BOX_LIMITS = {"bred": 60.0, "obr": 180.0}


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Display:
    def __init__(self):
        self.d = display.Display()
        self.root = self.d.screen().root
        # Qt sends its ping replies to the root window for StructureNotify and
        # SubstructureRedirect; the latter is the window manager's, so we take
        # the former.
        self.root.change_attributes(event_mask=X.StructureNotifyMask)
        self.atom = lambda name: self.d.intern_atom(name)
        self.stamp = 1000

    def shown_window(self, pid, name):
        """The program's viewable top-level window of that title, or None."""
        net_wm_pid = self.atom("_NET_WM_PID")
        for w in self.root.query_tree().children:
            try:
                prop = w.get_full_property(net_wm_pid, X.AnyPropertyType)
                if (prop and prop.value[0] == pid and w.get_wm_name() == name
                        and w.get_attributes().map_state == X.IsViewable):
                    return w
            except Exception:  # a window that went away meanwhile
                pass
        return None

    def find_window(self, pid, name="Morvane", timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            w = self.shown_window(pid, name)
            if w is not None:
                return w
            time.sleep(0.05)
        raise Failure(f"no {name} window appeared within {timeout:.0f} s")

    def click(self, window, x, y):
        at = self.root.translate_coords(window, x, y)
        xtest.fake_input(self.d, X.MotionNotify, x=at.x, y=at.y)
        xtest.fake_input(self.d, X.ButtonPress, 1)
        xtest.fake_input(self.d, X.ButtonRelease, 1)
        self.d.sync()

    def send_protocol(self, window, name, *data):
        event = protocol.event.ClientMessage(
            window=window, client_type=self.atom("WM_PROTOCOLS"),
            data=(32, [self.atom(name), *data] + [0] * (4 - len(data))))
        window.send_event(event, event_mask=0)
        self.d.flush()

    def ping(self, window):
        """Seconds until the window answers a _NET_WM_PING."""
        self.stamp += 1
        start = time.monotonic()
        self.send_protocol(window, "_NET_WM_PING", self.stamp, window.id)
        ping = self.atom("_NET_WM_PING")
        while time.monotonic() - start < 5.0:
            while self.d.pending_events():
                e = self.d.next_event()
                if (e.type == X.ClientMessage and e.data[1][0] == ping
                        and e.data[1][1] == self.stamp):
                    return time.monotonic() - start
            select.select([self.d.fileno()], [], [], 0.01)
        raise Failure("no answer to _NET_WM_PING within 5 s")


def writing_into(pid, folder):
    """Whether the program has a file open in the folder other than the
    vocabulary and the old output: the run's temporary output, which may have
    no name yet (O_TMPFILE) or a name of its own."""
    fds = f"/proc/{pid}/fd"
    for fd in os.listdir(fds):
        try:
            target = os.readlink(os.path.join(fds, fd))
        except OSError:
            continue
        if (os.path.dirname(target) == folder
                and os.path.basename(target) not in ("voc.txt", "test")):
            return True
    return False


def wait_for_run(pid, folder):
    """Waits until the bred run writes its output."""
    deadline = time.monotonic() + 5.0
    while time.monotonic() < deadline:
        if writing_into(pid, folder):
            return
        time.sleep(0.02)
    raise Failure("the bred run did not start")


def scenario(x, program, vocabulary, end_by, wm_class):
    folder = tempfile.mkdtemp(prefix="morvane-smoke-")
    home = tempfile.mkdtemp(prefix="morvane-smoke-home-")
    try:
        shutil.copy(vocabulary, os.path.join(folder, "voc.txt"))
        with open(os.path.join(folder, "test"), "wb") as f:
            f.write(OLD_TEST)
        env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=home)
        for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
            env.pop(name, None)
        env.pop("QT_QPA_PLATFORM", None)
        proc = subprocess.Popen([program], cwd=folder, env=env)
        try:
            window = x.find_window(proc.pid)
            cls = window.get_wm_class()
            check(cls and cls[1] == wm_class,
                  f"WM_CLASS {cls} does not name the desktop file's {wm_class}")
            x.click(window, *BUTTON1_CENTRE)
            wait_for_run(proc.pid, os.path.realpath(folder))
            pings = [x.ping(window)]
            for _ in range(4):
                time.sleep(0.2)
                pings.append(x.ping(window))
            check(max(pings) <= PING_LIMIT,
                  f"a ping took {max(pings):.3f} s mid-run (limit {PING_LIMIT} s)")
            check(proc.poll() is None, "the program ended before it was asked to")

            start = time.monotonic()
            if end_by == "WM_DELETE_WINDOW":
                x.send_protocol(window, "WM_DELETE_WINDOW", X.CurrentTime)
            else:
                proc.send_signal(signal.SIGTERM)
            try:
                code = proc.wait(timeout=EXIT_LIMIT)
            except subprocess.TimeoutExpired:
                raise Failure(f"still running {EXIT_LIMIT} s after {end_by} mid-run")
            took = time.monotonic() - start
            check(code == 0, f"exit code {code} after {end_by}")
            with open(os.path.join(folder, "test"), "rb") as f:
                check(f.read() == OLD_TEST, "the old test was replaced")
            left = sorted(os.listdir(folder))
            check(left == ["test", "voc.txt"], f"the folder holds {left}")
            print(f"smoke: {end_by} mid-run: pings answered in "
                  f"{', '.join(f'{p * 1000:.1f}' for p in pings)} ms; "
                  f"exit 0 after {took * 1000:.0f} ms; old test intact, no debris")
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(home, ignore_errors=True)


def menu_launch(x, program):
    """Started where there is no voc.txt, with a fresh home: each module's
    button brings its box, the outputs land in ~/.local/share/morvane, and
    nothing is written where the program was started."""
    folder = tempfile.mkdtemp(prefix="morvane-smoke-")
    home = tempfile.mkdtemp(prefix="morvane-smoke-home-")
    try:
        env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=home)
        for name in ("XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                     "QT_QPA_PLATFORM"):
            env.pop(name, None)
        data = os.path.join(home, ".local", "share", "morvane")
        proc = subprocess.Popen([program], cwd=folder, env=env)
        try:
            window = x.find_window(proc.pid)
            took = {}
            for module, button, output in (("bred", BUTTON1_CENTRE, "test"),
                                           ("obr", BUTTON2_CENTRE, "ok.txt")):
                start = time.monotonic()
                x.click(window, *button)
                box = x.find_window(proc.pid, "System Message", BOX_LIMITS[module])
                took[module] = time.monotonic() - start
                path = os.path.join(data, output)
                check(os.path.isfile(path) and os.path.getsize(path) > 0,
                      f"after the {module} run's box, {path} is missing or empty")
                # One OK button: closing the box is pressing it.
                x.send_protocol(box, "WM_DELETE_WINDOW", X.CurrentTime)
                deadline = time.monotonic() + 5.0
                while x.shown_window(proc.pid, "System Message") is not None:
                    check(time.monotonic() < deadline, f"the {module} box does not close")
                    time.sleep(0.05)
                time.sleep(0.5)  # the buttons come back once the box is gone
            check(os.listdir(folder) == [], f"the start folder holds {os.listdir(folder)}")
            x.send_protocol(window, "WM_DELETE_WINDOW", X.CurrentTime)
            try:
                code = proc.wait(timeout=EXIT_LIMIT)
            except subprocess.TimeoutExpired:
                raise Failure(f"still running {EXIT_LIMIT} s after WM_DELETE_WINDOW")
            check(code == 0, f"exit code {code} after WM_DELETE_WINDOW")
            size = os.path.getsize(os.path.join(data, "test"))
            with open(os.path.join(data, "ok.txt"), "rb") as f:
                words = len(f.read().split())
            print(f"smoke: menu launch: bred box after {took['bred']:.1f} s "
                  f"({size / 1e6:.0f} MB), obr box after {took['obr']:.1f} s ({words} words), "
                  f"files in ~/.local/share/morvane")
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(home, ignore_errors=True)


def startup_wm_class(desktop_file):
    with open(desktop_file, encoding="utf-8") as f:
        for line in f:
            if line.startswith("StartupWMClass="):
                return line.strip().split("=", 1)[1]
    raise Failure(f"{desktop_file} has no StartupWMClass")


def main():
    program, desktop_file = sys.argv[1], sys.argv[2]
    installed = sys.argv[3:] == ["--installed"]
    vocabulary = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "voc.txt")
    x = Display()
    try:
        wm_class = startup_wm_class(desktop_file)
        for end_by in ("WM_DELETE_WINDOW", "SIGTERM"):
            scenario(x, program, vocabulary, end_by, wm_class)
        if installed:
            menu_launch(x, program)
    except Failure as failure:
        print(f"smoke: FAILED: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
