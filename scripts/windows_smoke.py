#!/usr/bin/python3
"""The Windows window (morvane.exe) under Wine on a virtual X screen, driven
as a user would: it opens with the title "Morvane" and a 560x453 client area,
the desktop colour behind it and the tooltip colour on the buttons, the
picture moving at about ten frames a second. A click on "Start bred module" shows the busy cursor and
stills the picture until the "System Message" box, answered with Enter; C:\\test then begins with what the
batch tool writes for the same seed. Tab and Space start obr, whose C:\\ok.txt
holds byte for byte the batch tool's words for that text. A click on the
picture shows "About". Shift+Tab and Enter start bred again, and the window,
closed during that run, exits 0, leaving the old C:\\test as it was and no
temporary file. The same when the session ends (wineboot --end-session)
during a run. Then, with drive C made to refuse new files (chattr +i, where
allowed), a bred run writes to %LOCALAPPDATA%\\Morvane, which it creates.
Prints what it measured. Runs under xvfb-run (ctest's
win32_window_smoke); needs Debian's python3-xlib. It restarts the Wine
prefix's server (WINEPREFIX, else the Wine runner's default), whose drive C
receives the outputs.

    windows_smoke.py WINE_RUN MORVANE_EXE MORVANE_CLI_EXE VOCABULARY
    windows_smoke.py --screenshot PNG WINE_RUN MORVANE_EXE VOCABULARY

The second form only opens the window and saves the whole screen to PNG.
"""

import mmap
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

from Xlib import X, XK, display, protocol
from Xlib.ext import xtest

# Wine makes its prefix on first use, which may take a minute on a busy machine.
START_LIMIT = 120.0
BOX_LIMIT = 60.0
EXIT_LIMIT = 10.0
CLIENT_SIZE = (560, 453)
BUTTON1 = (392, 96, 128, 64)
BUTTON2 = (392, 232, 128, 64)
PICTURE = (24, 80, 320, 240)
OLD_TEST = b"old text\r\n"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def centre(box):
    x, y, w, h = box
    return x + w // 2, y + h // 2


class Screen:
    def __init__(self):
        self.d = display.Display()
        self.root = self.d.screen().root
        self.d.xfixes_query_version()

    def windows_named(self, title):
        found = []
        for w in self.root.query_tree().children:
            try:
                if w.get_wm_name() == title and w.get_attributes().map_state == X.IsViewable:
                    found.append(w)
            except Exception:  # a window that went away meanwhile
                pass
        return found

    def wait_window(self, title, timeout, proc=None):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.windows_named(title)
            if found:
                return found[0]
            if proc is not None and proc.poll() is not None:
                raise Failure(f"the program ended with {proc.returncode} before '{title}' showed")
            time.sleep(0.1)
        raise Failure(f"no window '{title}' within {timeout:.0f} s")

    def wait_gone(self, title, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.windows_named(title):
                return
            time.sleep(0.1)
        raise Failure(f"the window '{title}' stayed open")

    def size(self, window):
        g = window.get_geometry()
        return g.width, g.height

    def point(self, window, x, y):
        at = self.root.translate_coords(window, x, y)
        return at.x, at.y

    def move(self, window, x, y):
        rx, ry = self.point(window, x, y)
        xtest.fake_input(self.d, X.MotionNotify, x=rx, y=ry)
        self.d.sync()

    def click(self, window, x, y):
        self.move(window, x, y)
        time.sleep(0.1)
        xtest.fake_input(self.d, X.ButtonPress, 1)
        self.d.sync()
        time.sleep(0.05)
        xtest.fake_input(self.d, X.ButtonRelease, 1)
        self.d.sync()

    def keys(self, window, *names):
        """Types keys such as "Tab", "space" or "Shift_L+Tab" into the window.
        Xvfb without a window manager sends them to the window under the
        pointer, so it rests first on a corner that takes no click."""
        self.move(window, 4, 4)
        time.sleep(0.2)
        for name in names:
            codes = [self.d.keysym_to_keycode(XK.string_to_keysym(k)) for k in name.split("+")]
            for code in codes:
                xtest.fake_input(self.d, X.KeyPress, code)
            for code in reversed(codes):
                xtest.fake_input(self.d, X.KeyRelease, code)
            self.d.sync()
            time.sleep(0.2)

    def cursor(self):
        """The pointer's image as the X server shows it."""
        image = self.d.xfixes_get_cursor_image(self.root)
        return image.xhot, image.yhot, tuple(image.cursor_image)

    def pixels(self, window, x, y, w, h):
        """RGB bytes of a rectangle of the window, row by row."""
        rx, ry = self.point(window, x, y)
        image = self.root.get_image(rx, ry, w, h, X.ZPixmap, 0xFFFFFFFF)
        data = image.data
        rgb = bytearray(w * h * 3)
        rgb[0::3] = data[2::4]
        rgb[1::3] = data[1::4]
        rgb[2::3] = data[0::4]
        return bytes(rgb)

    def pixel(self, window, x, y):
        return tuple(self.pixels(window, x, y, 1, 1))

    def close(self, window):
        atom = self.d.intern_atom
        event = protocol.event.ClientMessage(
            window=window, client_type=atom("WM_PROTOCOLS"),
            data=(32, [atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=0)
        self.d.flush()

    def save_png(self, path):
        g = self.root.get_geometry()
        image = self.root.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF)
        data = image.data
        rows = []
        for y in range(g.height):
            row = data[y * g.width * 4:(y + 1) * g.width * 4]
            rgb = bytearray(g.width * 3)
            rgb[0::3] = row[2::4]
            rgb[1::3] = row[1::4]
            rgb[2::3] = row[0::4]
            rows.append(b"\0" + bytes(rgb))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body)))

        header = struct.pack(">IIBBBBB", g.width, g.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                    + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def picture_changes(screen, window, seconds):
    """Whether the picture shows more than one image within `seconds`."""
    first = screen.pixels(window, *PICTURE)
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        time.sleep(0.15)
        if screen.pixels(window, *PICTURE) != first:
            return True
    return False


def picture_pace(screen, window, seconds=2.0):
    """How often a second the picture changes, looked at every 20 ms."""
    changes = 0
    last = screen.pixels(window, *PICTURE)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        time.sleep(0.02)
        now = screen.pixels(window, *PICTURE)
        changes += now != last
        last = now
    return changes / seconds


def wine_colours(prefix):
    """The desktop's colours that the prefix sets, by registry name."""
    colours = {}
    try:
        with open(os.path.join(prefix, "user.reg"), encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return colours
    section = re.search(r"^\[Control Panel\\\\Colors\][^\n]*\n(.*?)^\[", text,
                        re.MULTILINE | re.DOTALL)
    if section:
        for name, value in re.findall(r'^"(\w+)"="(\d+ \d+ \d+)"$', section.group(1),
                                      re.MULTILINE):
            colours[name] = tuple(int(v) for v in value.split())
    return colours


def stop_wine(prefix):
    """Ends the prefix's server and its programs, which belong to whatever
    display they were started on."""
    env = dict(os.environ, WINEPREFIX=prefix)
    subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=env, stderr=subprocess.DEVNULL)


def debris(drive_c):
    return [n for n in os.listdir(drive_c) if n.startswith((".test.", ".ok.txt."))]


def clean(drive_c):
    """Removes the outputs, and the temporary files of a run that was killed
    (a failed smoke run kills the program)."""
    for name in ["test", "ok.txt"] + debris(drive_c):
        if os.path.exists(os.path.join(drive_c, name)):
            os.remove(os.path.join(drive_c, name))


class Program:
    def __init__(self, wine_run, exe, folder):
        self.proc = subprocess.Popen([wine_run, exe], cwd=folder, stdin=subprocess.DEVNULL)

    def wait(self, timeout):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def run_cli(wine_run, cli, folder, *args):
    subprocess.run([wine_run, cli, *args], cwd=folder, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def bare_line_feeds(text, chunk=64 << 20):
    """Line feeds without a CR before them, counted a chunk at a time."""
    bare = 0
    for start in range(0, len(text), chunk):
        # One byte back, so that a CR LF across the chunks' border counts here.
        piece = text[max(start - 1, 0):start + chunk]
        bare += text[start:start + chunk].count(b"\n") - piece.count(b"\r\n")
    return bare


def check_bred_text(wine_run, cli, folder, path, clicked_at):
    """C:\\test begins with what the batch tool writes for the second the run
    started in, which lies around the click, over several of the writer's
    blocks; its lines all end in CR LF, and those of its first megabytes
    have the lengths bred's lines have. Returns the size and the seed."""
    with open(path, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as text:
        check(len(text) > 0, "C:\\test is empty")
        check(bare_line_feeds(text) == 0, "C:\\test has a line end that is not CR LF")
        head = text[:16 << 20]
        for line in head.split(b"\r\n")[:-1]:
            check(48 <= len(line) <= 149, f"C:\\test has a line of {len(line)} bytes")
        for seed in range(int(clicked_at) - 1, int(clicked_at) + 3):
            run_cli(wine_run, cli, folder, "bred", "--seed-time", str(seed), "--cycles",
                    "200000", "--output", "expected.txt")
            with open(os.path.join(folder, "expected.txt"), "rb") as f:
                expected = f.read()
            if text[:len(expected)] == expected:
                return len(text), seed
    raise Failure("C:\\test does not begin with the batch tool's text for any second "
                  "around the click")


def check_obr_words(wine_run, cli, folder, drive_c):
    with open(os.path.join(drive_c, "ok.txt"), "rb") as f:
        words = f.read()
    check(words.endswith(b" ") and b"\n" not in words, "C:\\ok.txt is not words and spaces")
    run_cli(wine_run, cli, folder, "obr", "--input", "C:\\test", "--output", "expected.ok")
    with open(os.path.join(folder, "expected.ok"), "rb") as f:
        check(words == f.read(), "C:\\ok.txt differs from the batch tool's words")
    return words.count(b" ")


def smoke(screen, wine_run, exe, cli, vocabulary, prefix):
    # The Wine runner makes the prefix on first use; its drive C and colours
    # are read before the window starts.
    subprocess.run([wine_run, "cmd", "/c", "exit"], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    drive_c = os.path.realpath(os.path.join(prefix, "dosdevices", "c:"))
    check(os.path.isdir(drive_c), f"no drive C in {prefix}")
    clean(drive_c)
    colours = wine_colours(prefix)
    folder = tempfile.mkdtemp(prefix="morvane-windows-smoke-")
    program = None
    try:
        shutil.copy(vocabulary, os.path.join(folder, "voc.txt"))
        start = time.monotonic()
        program = Program(wine_run, exe, folder)
        window = screen.wait_window("Morvane", START_LIMIT, program.proc)
        opened = time.monotonic() - start
        check(screen.size(window) == CLIENT_SIZE,
              f"client area {screen.size(window)}, not {CLIENT_SIZE}")
        time.sleep(1.0)  # the first paint
        if "Background" in colours and "InfoWindow" in colours:
            check(screen.pixel(window, 4, 4) == colours["Background"],
                  f"window background {screen.pixel(window, 4, 4)}, "
                  f"not the desktop's {colours['Background']}")
            face = screen.pixel(window, BUTTON1[0] + 8, BUTTON1[1] + 8)
            check(face == colours["InfoWindow"],
                  f"button face {face}, not the tooltip colour {colours['InfoWindow']}")
            strip = screen.pixel(window, PICTURE[0] + PICTURE[2] + 4, PICTURE[1] + 100)
            check(strip == colours["Background"], f"the strip beside the picture is {strip}")
        # The picture's frames have no delay of their own: ten a second.
        pace = picture_pace(screen, window)
        check(4 <= pace <= 12, f"the picture changes {pace:.1f} times a second, not about 10")

        # bred: the busy cursor and a still picture during the run; the box;
        # the text.
        screen.move(window, *centre(BUTTON1))
        time.sleep(0.3)
        idle_cursor = screen.cursor()
        clicked_at = time.time()
        screen.click(window, *centre(BUTTON1))
        time.sleep(1.0)
        check(not screen.windows_named("System Message"), "the box came before the run")
        check(screen.cursor() != idle_cursor, "no busy cursor during the run")
        check(not picture_changes(screen, window, 1.5), "the picture moves during the run")
        box = screen.wait_window("System Message", BOX_LIMIT, program.proc)
        bred_took = time.time() - clicked_at
        screen.keys(box, "Return")
        screen.wait_gone("System Message")
        test_path = os.path.join(drive_c, "test")
        check(os.path.isfile(test_path), "no C:\\test after the bred run")
        screen.move(window, *centre(BUTTON1))
        time.sleep(0.3)
        check(screen.cursor() == idle_cursor, "the busy cursor stayed after the run")
        size, seed = check_bred_text(wine_run, cli, folder, test_path, clicked_at)
        check(picture_changes(screen, window, 3.0), "the picture stays still after the run")

        # obr from the keyboard: button1 has the focus back, Tab moves it on
        # to button2 and Space presses that. Then the about box.
        screen.keys(window, "Tab", "space")
        box = screen.wait_window("System Message", BOX_LIMIT, program.proc)
        screen.keys(box, "Return")
        screen.wait_gone("System Message")
        words = check_obr_words(wine_run, cli, folder, drive_c)
        screen.click(window, *centre(PICTURE))
        box = screen.wait_window("About", BOX_LIMIT, program.proc)
        screen.keys(box, "Return")
        screen.wait_gone("About")

        # Closed during a bred run: exit 0, the old C:\test, no temporary file.
        # This run starts from the keyboard: back to button1, and Enter.
        with open(test_path, "wb") as f:
            f.write(OLD_TEST)
        screen.keys(window, "Shift_L+Tab", "Return")
        deadline = time.monotonic() + 10.0
        while not debris(drive_c):
            check(time.monotonic() < deadline, "the second bred run did not start writing")
            time.sleep(0.05)
        closed_at = time.monotonic()
        screen.close(window)
        code = program.wait(EXIT_LIMIT)
        check(code is not None, f"still running {EXIT_LIMIT:.0f} s after the close mid-run")
        exit_took = time.monotonic() - closed_at
        check(code == 0, f"exit code {code} after the close mid-run")
        with open(test_path, "rb") as f:
            check(f.read() == OLD_TEST, "the close mid-run replaced C:\\test")
        check(not debris(drive_c), f"left behind in C:\\: {debris(drive_c)}")
        print(f"windows smoke: window after {opened:.1f} s, picture at {pace:.1f} frames/s; bred {size} bytes in "
              f"{bred_took:.1f} s (seed {seed}), as the batch tool writes; obr {words} words, "
              f"as the batch tool finds; about box; closed mid-run: exit 0 after "
              f"{exit_took * 1000:.0f} ms, old C:\\test intact, no temporary file")
    finally:
        if program:
            program.kill()
        shutil.rmtree(folder, ignore_errors=True)
        clean(drive_c)


def set_immutable(folder, on):
    """Whether chattr could make the folder refuse new entries (or take that
    back). Root may create files anywhere else, as Wine's C:\\ is to it."""
    return subprocess.run(["chattr", "+i" if on else "-i", folder], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def fallback(screen, wine_run, exe, vocabulary, prefix):
    """Where C:\\ takes no new files, a bred run writes to
    %LOCALAPPDATA%\\Morvane, which it creates. Returns what it saw, or why it
    could not look."""
    drive_c = os.path.realpath(os.path.join(prefix, "dosdevices", "c:"))
    local = [os.path.join(drive_c, "users", user, "AppData", "Local")
             for user in os.listdir(os.path.join(drive_c, "users"))]
    local = [folder for folder in local if os.path.isdir(folder)]
    check(len(local) == 1, f"no one user's local application data in {drive_c}: {local}")
    own = os.path.join(local[0], "Morvane")
    shutil.rmtree(own, ignore_errors=True)
    if not set_immutable(drive_c, True):
        return "C:\\ read-only: not tried, chattr +i is not allowed here"
    folder = tempfile.mkdtemp(prefix="morvane-windows-smoke-")
    program = None
    try:
        shutil.copy(vocabulary, os.path.join(folder, "voc.txt"))
        program = Program(wine_run, exe, folder)
        window = screen.wait_window("Morvane", START_LIMIT, program.proc)
        time.sleep(1.0)
        screen.click(window, *centre(BUTTON1))
        box = screen.wait_window("System Message", BOX_LIMIT, program.proc)
        screen.keys(box, "Return")
        screen.wait_gone("System Message")
        screen.close(window)
        check(program.wait(EXIT_LIMIT) == 0, "no exit 0 after the close")
        test = os.path.join(own, "test")
        check(os.path.isfile(test) and os.path.getsize(test) > 0,
              "with C:\\ read-only the bred run wrote no %LOCALAPPDATA%\\Morvane\\test")
        check(not os.path.exists(os.path.join(drive_c, "test")), "C:\\test appeared")
        return (f"C:\\ read-only: bred wrote {os.path.getsize(test)} bytes to "
                f"%LOCALAPPDATA%\\Morvane\\test, made for it")
    finally:
        if program:
            program.kill()
        set_immutable(drive_c, False)
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(own, ignore_errors=True)


def end_session(screen, wine_run, exe, vocabulary, prefix):
    """The session ends (wineboot --end-session) during a bred run: the run
    stops before the process goes, leaving the old C:\\test and no temporary
    file."""
    drive_c = os.path.realpath(os.path.join(prefix, "dosdevices", "c:"))
    clean(drive_c)
    test_path = os.path.join(drive_c, "test")
    with open(test_path, "wb") as f:
        f.write(OLD_TEST)
    folder = tempfile.mkdtemp(prefix="morvane-windows-smoke-")
    program = None
    try:
        shutil.copy(vocabulary, os.path.join(folder, "voc.txt"))
        program = Program(wine_run, exe, folder)
        window = screen.wait_window("Morvane", START_LIMIT, program.proc)
        time.sleep(1.0)
        screen.click(window, *centre(BUTTON1))
        deadline = time.monotonic() + 10.0
        while not debris(drive_c):
            check(time.monotonic() < deadline, "the bred run did not start writing")
            time.sleep(0.05)
        start = time.monotonic()
        subprocess.run([wine_run, "wineboot", "--end-session"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        check(program.wait(EXIT_LIMIT) is not None, "still running after the session ended")
        took = time.monotonic() - start
        with open(test_path, "rb") as f:
            check(f.read() == OLD_TEST, "the session's end replaced C:\\test")
        check(not debris(drive_c), f"the session's end left in C:\\: {debris(drive_c)}")
        return (f"session ended mid-run: gone after {took * 1000:.0f} ms, old C:\\test intact, "
                "no temporary file")
    finally:
        if program:
            program.kill()
        shutil.rmtree(folder, ignore_errors=True)
        clean(drive_c)


def screenshot(screen, png, wine_run, exe, vocabulary):
    folder = tempfile.mkdtemp(prefix="morvane-windows-screenshot-")
    program = None
    try:
        shutil.copy(vocabulary, os.path.join(folder, "voc.txt"))
        program = Program(wine_run, exe, folder)
        screen.wait_window("Morvane", START_LIMIT, program.proc)
        time.sleep(2.0)
        screen.save_png(png)
    finally:
        if program:
            program.kill()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    args = sys.argv[1:]
    # The prefix that the Wine runner (cmake/wine-run.sh) uses.
    prefix = os.environ.get("WINEPREFIX") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "morvane-wine")
    # A server left from another display, or from none, would keep the
    # window off this one; a run cut short may have left C:\\ read-only.
    stop_wine(prefix)
    set_immutable(os.path.realpath(os.path.join(prefix, "dosdevices", "c:")), False)
    screen = Screen()
    try:
        if args[0] == "--screenshot":
            screenshot(screen, args[1], *args[2:5])
        else:
            smoke(screen, *args[0:4], prefix)
            print(f"windows smoke: {end_session(screen, args[0], args[1], args[3], prefix)}")
            print(f"windows smoke: {fallback(screen, args[0], args[1], args[3], prefix)}")
    except Failure as failure:
        print(f"windows smoke: FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        stop_wine(prefix)
    return 0


if __name__ == "__main__":
    sys.exit(main())
