#!/usr/bin/env python3
"""The program as a user meets it on a real X server with a window manager.

Runs the converter program twice in a fresh profile with a numbered plane
series on its command line: once in the default theme, once in the native
theme. In the first run it clicks the series row and "Settings..." with real
input events and waits for the "Series Reading Sequence" dialog, which must
lie whole on the screen. There it splits the channel counter with the
keyboard and leaves with OK, opens the dialog again and leaves it with Escape. Saves
the main window of both runs and the dialog as PNG files: as opened, split,
and reopened (which must show the split).

Nothing is read out of the program: the row is found by its tinted
background, the Settings button by what the selection enables. Every wait is
bounded; the script ends every process it started.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import time

STEP_TIMEOUT = 90.0
# Below the test's own time-out, so that the clean-up still runs.
TOTAL_TIMEOUT = 360
POLL = 0.1
DIALOG_TITLE = "Series Reading Sequence"
NATIVE_STYLE_SHEET = ":/qnativestyle/nativestyle.qss"


class Failure(Exception):
    pass


def run(command, timeout=20.0):
    result = subprocess.run(command, capture_output=True, timeout=timeout)
    if result.returncode != 0:
        raise Failure("%s failed: %s" % (" ".join(command), result.stderr.decode(errors="replace")))
    return result.stdout


def wait_for(what, probe, timeout=STEP_TIMEOUT):
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(POLL)


class Picture:
    """An RGB grab of one window, in the window's coordinates."""

    def __init__(self, window):
        data = run(["import", "-window", window, "-depth", "8", "ppm:-"])
        # "P6", width, height and 255, each followed by one white-space byte;
        # the pixels may begin with bytes that look like white space.
        fields = []
        position = 0
        while len(fields) < 4:
            while data[position:position + 1].isspace():
                position += 1
            end = position
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[position:end])
            position = end + 1
        if fields[0] != b"P6" or fields[3] != b"255":
            raise Failure("unexpected grab format")
        self.width = int(fields[1])
        self.height = int(fields[2])
        self.pixels = data[position:]
        if len(self.pixels) != 3 * self.width * self.height:
            raise Failure("incomplete grab")

    def rgb(self, x, y):
        i = 3 * (y * self.width + x)
        return self.pixels[i], self.pixels[i + 1], self.pixels[i + 2]


def is_tinted(rgb):
    # The rows are painted in a red or green tint over the table's base.
    r, g, b = rgb
    return r - max(g, b) > 12 or g - max(r, b) > 12


def find_first_row(picture):
    """(left, right, top, bottom) of the topmost tinted band with more tinted
    pixels in a line than any button is wide (text breaks the tint), or None."""
    least_width = picture.width * 2 // 5
    top = None
    span = None
    for y in range(picture.height):
        tinted = [x for x in range(picture.width) if is_tinted(picture.rgb(x, y))]
        wide = len(tinted) >= least_width
        if wide and top is None:
            top, span = y, (tinted[0], tinted[-1])
        elif not wide and top is not None:
            return span[0], span[1], top, y
    return None


def changed_box_right_of(before, after, left):
    """The bounding box of the topmost changed area right of `left`."""
    changed = []
    for y in range(after.height):
        for x in range(left, after.width):
            a = before.rgb(x, y)
            b = after.rgb(x, y)
            if abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2]) > 60:
                changed.append((x, y))
    if not changed:
        return None
    top = min(y for _, y in changed)
    near = [(x, y) for x, y in changed if y <= top + 24]
    return (min(x for x, _ in near), max(x for x, _ in near), top, max(y for _, y in near))


def same_box(first, second, box):
    """Whether two pictures show the same in `box` (left, right, top, bottom)."""
    left, right, top, bottom = box
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            a = first.rgb(x, y)
            b = second.rgb(x, y)
            if abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2]) > 60:
                return False
    return True


def find_window(name):
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                            capture_output=True, timeout=10)
    ids = result.stdout.split()
    return ids[0].decode() if ids else None


def click(window, x, y):
    run(["xdotool", "mousemove", "--window", window, "--sync", str(x), str(y), "click", "1"])


def frame_rect(window):
    """(left, top, right, bottom) of the window with its frame, on the root."""
    info = {}
    for line in run(["xwininfo", "-id", window]).decode().splitlines():
        name, _, value = line.strip().partition(":")
        info[name] = value.strip()
    x = int(info["Absolute upper-left X"])
    y = int(info["Absolute upper-left Y"])
    width, height = int(info["Width"]), int(info["Height"])
    extents = run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"]).decode()
    left, right, top, bottom = ([int(v) for v in extents.split("=")[1].split(",")]
                                if "=" in extents else (0, 0, 0, 0))
    return x - left, y - top, x + width + right, y + height + bottom


def check_on_screen(window, what):
    width, height = [int(v) for v in run(["xdotool", "getdisplaygeometry"]).split()]
    left, top, right, bottom = frame_rect(window)
    if left < 0 or top < 0 or right > width or bottom > height:
        raise Failure("%s reaches off the %dx%d screen: %s" % (what, width, height,
                                                              (left, top, right, bottom)))


def park_pointer():
    # Off the windows, so that no hover or tool tip changes what is compared.
    width, height = run(["xdotool", "getdisplaygeometry"]).split()
    run(["xdotool", "mousemove", "--sync", str(int(width) - 2), str(int(height) - 2)])


def save_window(window, path):
    # Let the last paint land: two equal grabs of the window in a row.
    previous = None

    def settled():
        nonlocal previous
        current = run(["import", "-window", window, "ppm:-"])
        done = current == previous
        previous = current
        return done

    wait_for("a settled picture of " + path, settled)
    run(["import", "-window", window, path])
    print("saved", path)


class Session:
    """One run of the program in the given profile."""

    def __init__(self, program, profile, inputs, log):
        env = dict(os.environ)
        env.update({
            "HOME": profile["home"],
            "XDG_CONFIG_HOME": profile["config"],
            "XDG_CONFIG_DIRS": profile["system"],
            "XDG_DATA_HOME": profile["data"],
            "XDG_CACHE_HOME": profile["cache"],
            "XDG_RUNTIME_DIR": profile["runtime"],
            "TMPDIR": profile["tmp"],
            "QT_QPA_PLATFORM": "xcb",
            # No web service is reached from a test.
            "KX_WEB_SERVICE_HOST": "127.0.0.1:1",
        })
        self.log = log
        self.output = open(log, "wb")
        self.process = subprocess.Popen([program] + inputs, env=env, stdout=self.output,
                                        stderr=subprocess.STDOUT, start_new_session=True)

    def main_window(self):
        def probe():
            if self.process.poll() is not None:
                raise Failure("the program ended early with %d; see %s" % (self.process.returncode, self.log))
            return find_window("^Voxima File Converter$")
        return wait_for("the main window", probe)

    def close(self, window):
        """Closes the window as a user would; the exit code."""
        try:
            run(["xdotool", "windowactivate", "--sync", window, "key", "alt+F4"])
            return self.process.wait(timeout=30)
        except (Failure, subprocess.TimeoutExpired):
            self.stop()
            raise Failure("the program did not end after its window was closed")

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait(timeout=10)
        self.output.close()


def make_profile(root, style_sheet, settings_name):
    profile = {name: os.path.join(root, name)
               for name in ("home", "config", "system", "data", "cache", "runtime", "tmp")}
    shutil.rmtree(root, ignore_errors=True)
    for folder in profile.values():
        os.makedirs(folder)
    os.chmod(profile["runtime"], 0o700)
    store = os.path.join(profile["system"], "Tarnhold")
    os.makedirs(store)
    # The administrator declined the usage data: no first-run question.
    with open(os.path.join(store, settings_name + ".ForcedSettings.conf"), "w") as forced:
        forced.write("[DataCollection]\nUsageDataEnabled=false\n")
    if style_sheet:
        user = os.path.join(profile["config"], "Tarnhold")
        os.makedirs(user)
        with open(os.path.join(user, settings_name + ".conf"), "w") as settings:
            settings.write("[Settings]\nStyleSheet=%s\n" % style_sheet)
    return profile


def start_window_manager(sandbox):
    manager = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True,
                               env=dict(os.environ, HOME=sandbox))

    def running():
        result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                capture_output=True, timeout=10)
        return b"window id" in result.stdout
    wait_for("the window manager", running)
    return manager


def show_series(arguments, profile_root, style_sheet, screenshot, open_dialog):
    profile = make_profile(profile_root, style_sheet, arguments.settings_name)
    session = Session(arguments.program, profile, [os.path.abspath(arguments.series)],
                      os.path.join(arguments.sandbox, os.path.basename(profile_root) + ".log"))
    try:
        window = session.main_window()
    except Failure:
        session.stop()
        raise
    try:
        run(["xdotool", "windowactivate", "--sync", window])
        park_pointer()
        # The row appears once the start-up analysis has listed the series.
        row = wait_for("the series row", lambda: find_first_row(Picture(window)))
        print("row at", row)
        save_window(window, os.path.join(arguments.out, screenshot))
        if open_dialog:
            open_series_dialog(window, row, arguments.out)
        code = session.close(window)
        if code != 0:
            raise Failure("the program ended with %d; see %s" % (code, session.log))
    except Failure:
        # What the screen showed when it went wrong.
        subprocess.run(["import", "-window", "root", profile_root + "-failure.png"], timeout=20)
        session.stop()
        with open(session.log, "rb") as log:
            print(log.read()[-4000:].decode(errors="replace"))
        raise
    finally:
        session.stop()


def open_series_dialog(window, row, out):
    left, right, top, bottom = row
    before = Picture(window)
    click(window, left + 40, (top + bottom) // 2)
    park_pointer()
    # Selecting the row enables the buttons beside the table; the topmost is
    # "Settings...".
    button = wait_for("the buttons the selection enables",
                      lambda: changed_box_right_of(before, Picture(window), right + 8))
    print("Settings... at", button)
    enabled = Picture(window)
    click(window, (button[0] + button[1]) // 2, (button[2] + button[3]) // 2)
    dialog = wait_for("the series dialog", lambda: find_window("^" + DIALOG_TITLE))
    park_pointer()
    save_window(dialog, os.path.join(out, "series-dialog.png"))
    check_on_screen(dialog, "the series dialog")
    # A click into the path field at the top; the channel counter's box (the
    # second) is three steps on. "F" picks "F (Split)", Return is OK.
    run(["xdotool", "windowactivate", "--sync", dialog])
    click(dialog, 60, 40)
    run(["xdotool", "key", "--delay", "100", "Tab", "Tab", "Tab", "F"])
    save_window(dialog, os.path.join(out, "series-dialog-split.png"))
    run(["xdotool", "key", "Return"])
    wait_for("the series dialog to close", lambda: not find_window("^" + DIALOG_TITLE))
    park_pointer()
    save_window(window, os.path.join(out, "main-window-split.png"))

    # The table was drawn anew: select the row again, then "Settings...".
    click(window, left + 40, (top + bottom) // 2)
    park_pointer()
    wait_for("the Settings button enabled again",
             lambda: same_box(enabled, Picture(window), button))
    click(window, (button[0] + button[1]) // 2, (button[2] + button[3]) // 2)
    dialog = wait_for("the reopened series dialog", lambda: find_window("^" + DIALOG_TITLE))
    park_pointer()
    save_window(dialog, os.path.join(out, "series-dialog-reopened.png"))
    run(["xdotool", "windowactivate", "--sync", dialog, "key", "Escape"])
    wait_for("the series dialog to close", lambda: not find_window("^" + DIALOG_TITLE))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True)
    parser.add_argument("--series", required=True, help="folder of a numbered plane series")
    parser.add_argument("--out", required=True, help="folder of the screenshots")
    parser.add_argument("--sandbox", required=True, help="folder of the profiles and logs")
    parser.add_argument("--settings-name", required=True, help="application name in the settings store")
    arguments = parser.parse_args()
    for tool in ("openbox", "xdotool", "import", "xprop", "xwininfo"):
        if not shutil.which(tool):
            print("missing", tool)
            return 77
    if not os.path.isdir(arguments.series):
        print("no test images in", arguments.series)
        return 77
    if "DISPLAY" not in os.environ:
        raise Failure("no X server: run under xvfb-run")
    def overall_time_out(signum, frame):
        raise Failure("the whole run took longer than %d s" % TOTAL_TIMEOUT)
    signal.signal(signal.SIGALRM, overall_time_out)
    signal.alarm(TOTAL_TIMEOUT)
    os.makedirs(arguments.out, exist_ok=True)
    shutil.rmtree(arguments.sandbox, ignore_errors=True)
    os.makedirs(arguments.sandbox)
    manager = start_window_manager(arguments.sandbox)
    try:
        show_series(arguments, os.path.join(arguments.sandbox, "default"), None,
                    "main-window-default-theme.png", open_dialog=True)
        show_series(arguments, os.path.join(arguments.sandbox, "native"), NATIVE_STYLE_SHEET,
                    "main-window-native-theme.png", open_dialog=False)
    finally:
        os.killpg(manager.pid, signal.SIGTERM)
        manager.wait(timeout=10)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print("FAILED:", failure)
        sys.exit(1)
