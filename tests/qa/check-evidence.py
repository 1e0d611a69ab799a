#!/usr/bin/env python3
"""check-evidence.py CASE: one QA evidence run (run-evidence.sh) and the checks of its outcome.

Cases:
  pricing            gate "2b": PASS, the pricing records, the window image (both pricing panes) and
                     its records
  site-missing       gate "2b" with /qa/site/ answering 404: PASS on the ruler page
  no-store           gate "2b" without LUMORA_QA_STORE: FAIL at the first capture, no private folder left
  unwritable-folder  gate "2b" with the evidence folder below a regular file: FAIL on stderr only
  off-loopback       gate "2b" with LUMORA_FIXTURE_URL=http://example.com: FAIL before any request
  phase-one          gate "" (empty): PASS B9 to B12, their evidence pairs, the collapsed toolbar at
                     the large viewport height, both panes scrolled to 40 %, a video as long as the
                     sweep at least, and the pictures' pixel facts (look, below)
  phase-two          gate "2": PASS B13 to B20, their evidence and its pixel facts, the stress readout,
                     the set-aside board file, the workspace colours and the user's preference left
                     untouched
  no-fixture-root    gate "2" without LUMORA_FIXTURE_ROOT: FAIL at B14 on the "Duo · tabletop" board
  missing-runtime    gate "2" with LUMORA_QC_ROOT naming an empty folder: FAIL with the missing
                     runtime's text after B15, before any agent-access image, nothing left running
  two-engines        gate "2" with the engine scripted to list two engines: FAIL when the agent-access
                     engine list wait runs out after 60 s

  check-evidence.py look EVIDENCE: no run; the pixel facts of the pictures in the evidence folder
  of a run made before (every one a check knows), as the cases above check them in their own:
    B9     every phone and browser pane shows its page colour, the Duo its dark page
    B10    the bottom bar drawn across the screen while expanded, not when collapsed
    B11    the light and the dark pane side by side, in the picture and in every video frame
           after the first second; B20 and B21 likewise (B21 on the site's colours)
    B13    open and tabletop differ in the canvas; the landscape phone shows its page
    B16    the agent-access switch off, then on
"""
import glob
import json
import os
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RUN = os.path.join(HERE, "run-evidence.sh")
PRICING_KEYS = ["bodyBackground", "heading", "pricingBottom", "pricingTop", "progress", "scrollY", "theme", "visible"]
PANE_KEYS = ["browser", "device", "findings", "keyboardOpen", "orientation", "page", "posture", "shadeSafeAreas", "toolbar"]
SITE_HEADING = "Simple pricing for field teams"
PASS_LINE = "PASS B21 ostrel linked dual-theme pricing\n"
AGENT_CHECKS_LINE = ("PASS B16 exact settings, real connection path, loopback HTTP listener, system-webkit report and screenshot; "
                     "B19 missing-sidecar error\n")
AGENT_IMAGES = ["B16-agent-access-off", "B16-agent-access-on", "B16-run-qc-report", "B19-sidecar-failed"]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def read(path):
    with open(path, encoding="utf-8") as source:
        return source.read()


def png_size(path):
    with open(path, "rb") as source:
        header = source.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", header[16:24])


def run(output, environment, gate="2b"):
    env = dict(os.environ)
    env.pop("LUMORA_QA_DISPLAY_READY", None)
    env.update(environment)
    result = subprocess.run([RUN, gate, output], env=env, capture_output=True, text=True)
    print(result.stdout, end="")
    return result.returncode


def server_port(output):
    for line in read(os.path.join(output, "server.out")).splitlines():
        return json.loads(line)["port"]
    return None


def stderr_lines(output):
    return [line for line in read(os.path.join(output, "lumora.err")).splitlines() if line.strip()]


def check_pass(output, evidence, heading):
    check(read(os.path.join(evidence, "qa-evidence-2b.log")) == PASS_LINE, "the log holds exactly the PASS line")
    check(not os.path.exists(os.path.join(evidence, "qa-evidence.log")), "qa-evidence.log is not written")
    text = read(os.path.join(evidence, "B21-ostrel-pricing.json"))
    records = json.loads(text, object_pairs_hook=lambda pairs: pairs)
    check(len(records) == 2, "two pricing records")
    check(all([key for key, _ in record] == PRICING_KEYS for record in records), "eight keys in sorted order")
    records = [dict(record) for record in records]
    check([record.get("theme") for record in records] == ["light", "dark"], "light, then dark")
    check(all(record.get("visible") is True for record in records), "pricing visible in both panes")
    check(all(record.get("heading") == heading for record in records), "heading %r" % heading)
    progress = [record.get("progress", 0) for record in records]
    check(all(value > 0 for value in progress) and abs(progress[0] - progress[1]) <= 0.005,
          "progress above 0 and within 0.005: %r" % progress)

    panes = json.loads(read(os.path.join(evidence, "B21-ostrel-dual.json")))
    check(len(panes) == 2 and all(sorted(pane) == PANE_KEYS for pane in panes), "two pane records of nine keys")
    look(evidence, ["B21-ostrel-dual"])
    size = png_size(os.path.join(evidence, "B21-ostrel-dual.png"))
    windows = [json.loads(line) for line in read(os.path.join(output, "driver.out")).splitlines() if line.strip()]
    check(bool(windows) and size == (windows[-1]["width"], windows[-1]["height"]),
          "the image %r has the window's size %r" % (size, windows[-1] if windows else None))


PHASE_ONE = ["B9-board-iphones", "B9-board-safari-chrome-samsung", "B9-duo-closed-dark", "B10-toolbar-expanded",
             "B10-toolbar-collapsed", "B11-dual-theme-scrolled", "B12-inspector-readout"]
PHASE_TWO = ["B13-keyboard", "B13-landscape-safe-areas", "B13-duo-closed", "B13-duo-open", "B13-duo-tabletop",
             "B14-quirk-lens", "B19-load-error", "B19-bad-board", "B20-app-light", "B20-app-dark"]
BIN = os.environ.get("LUMORA_BIN_DIR", os.path.join(HERE, "..", "..", "build", "bin"))


def check_pairs(evidence, names):
    """Every capture has its window image and its list of pane records; the records by name."""
    records = {}
    for name in names:
        size = png_size(os.path.join(evidence, name + ".png")) if os.path.exists(os.path.join(evidence, name + ".png")) else None
        check(size is not None and size[0] > 0, "%s.png is a PNG" % name)
        path = os.path.join(evidence, name + ".json")
        if check(os.path.exists(path), "%s.json exists" % name):
            records[name] = json.loads(read(path))
            check(isinstance(records[name], list) and all(sorted(pane) == PANE_KEYS for pane in records[name]),
                  "%s.json lists pane records of nine keys" % name)
    return records


def pixel(path, x, y):
    """The colour of one pixel as RRGGBB (ImageMagick)."""
    result = subprocess.run(["convert", path, "-format", "%%[hex:u.p{%d,%d}]" % (x, y), "info:"], capture_output=True, text=True)
    return result.stdout.strip()[:6]


def near(colour, expected, tolerance=2):
    try:
        channels = [int(colour[i:i + 2], 16) for i in (0, 2, 4)]
    except ValueError:
        return False
    return all(abs(a - int(expected[i * 2:i * 2 + 2], 16)) <= tolerance for i, a in enumerate(channels))


# MARK: Looking at the pictures
#
# A board window image is 1440 × 960 pixels: the sidebar on the left, the board header above the
# canvas, the status line below it, and with the inspector shown its column on the right. The
# checks look at colours inside the canvas: the fixture pages fill each pane's screen with a known
# background, so a pane that shows its page shows many pixels of exactly that colour.
CANVAS = (240, 145, 1440, 918)
CANVAS_BESIDE_INSPECTOR = (240, 145, 1150, 918)
# Each page's colours: the ruler's background; the site's background and its pricing cards (the
# cards alone could be a blank page's white, so a light site pane must show its background too).
RULER_LIGHT = [(0xF4, 0xF1, 0xEA)]
RULER_DARK = [(0x17, 0x18, 0x1C)]
SITE_LIGHT = [(0xFB, 0xFA, 0xF7), (0xFF, 0xFF, 0xFF)]
SITE_DARK = [(0x15, 0x16, 0x1A), (0x1F, 0x20, 0x26)]
SITE_BACKGROUND = [(0xFB, 0xFA, 0xF7)]
SWITCH_ON = (0x35, 0x84, 0xE4)


class Picture:
    """The RGB pixels of an image, read through ImageMagick."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    @staticmethod
    def read(path):
        size = png_size(path)
        if size is None:
            return None
        data = subprocess.run(["convert", path, "-alpha", "off", "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
        return Picture(size[0], size[1], data)

    def row(self, y, x0, x1):
        start = (y * self.width + x0) * 3
        return self.data[start:start + (x1 - x0) * 3]

    def share(self, colour, box, tolerance=0, step=1):
        """The share of the box's pixels (every `step`th in each direction) within `tolerance` of
        `colour` in every channel."""
        x0, y0, x1, y1 = box
        wanted = bytes(colour)
        if tolerance == 0 and step == 1:
            found = sum(self.row(y, x0, x1).count(wanted) for y in range(y0, y1))
            return found / max(1, (x1 - x0) * (y1 - y0))
        found = total = 0
        for y in range(y0, y1, step):
            row = self.row(y, x0, x1)
            for i in range(0, len(row), 3 * step):
                total += 1
                if all(abs(row[i + c] - colour[c]) <= tolerance for c in range(3)):
                    found += 1
        return found / max(1, total)


def differing(first, second, box):
    """How many pixels of the box differ between two images by more than a tenth of the range in
    some channel (ImageMagick's compare)."""
    x0, y0, x1, y1 = box
    area = "%dx%d+%d+%d" % (x1 - x0, y1 - y0, x0, y0)
    result = subprocess.run(["compare", "-metric", "AE", "-fuzz", "10%", "-extract", area, first, second, "null:"],
                            capture_output=True, text=True)
    try:
        return int(float(result.stderr.split()[0]))
    except (ValueError, IndexError):
        return 0


def screens(picture, colours, box, tolerance=0, step=1, least_width=80):
    """The horizontal runs of the box, at least `least_width` wide, in whose pixel columns the
    page's colours fill a quarter or more of the height (every `step`th row looked at): the
    screens that show a page of those colours. A page left blank white, or outside the picture,
    makes none (its status bar's band is too low)."""
    x0, y0, x1, y1 = box
    width = x1 - x0
    # Per colour and channel, a table that maps a channel's value to 1 when it is near enough: a
    # row's matches are then the AND of its three translated planes, one byte a pixel, and the
    # sums of up to 255 rows are the bytes of one big number.
    tables = [[bytes(1 if abs(value - colour[c]) <= tolerance else 0 for value in range(256)) for c in range(3)]
              for colour in colours]
    rows = list(range(y0, y1, step))
    counts = [0] * width
    for first in range(0, len(rows), 255):
        total = 0
        for y in rows[first:first + 255]:
            row = picture.row(y, x0, x1)
            planes = (row[0::3], row[1::3], row[2::3])
            matched = 0
            for table in tables:
                matched |= (int.from_bytes(planes[0].translate(table[0]), "big") & int.from_bytes(planes[1].translate(table[1]), "big")
                            & int.from_bytes(planes[2].translate(table[2]), "big"))
            total += matched
        for i, count in enumerate(total.to_bytes(width, "big")):
            counts[i] += count
    shares = [count / max(1, len(rows)) for count in counts]
    step = 1
    runs, start = [], None
    for i, share in enumerate(shares + [0]):
        if share >= 0.25 and start is None:
            start = i
        elif share < 0.25 and start is not None:
            if (i - start) * step >= least_width:
                runs.append((x0 + start * step, x0 + i * step))
            start = None
    return runs


def cut_off(picture, colours, box, run):
    """Whether the screen of the run reaches an edge of the box: a device the canvas cuts off
    shows its page right up to the canvas's edge."""
    x0, y0, x1, y1 = box
    # The window's own border takes the last few pixels at its right edge.
    if run[0] <= x0 + 8 or run[1] >= x1 - 8:
        return True
    for y in (y0, y1 - 1):
        row = picture.row(y, run[0], run[1])
        found = sum(row.count(bytes(colour)) for colour in colours)
        if found * 2 >= run[1] - run[0]:
            return True
    return False


def shown_pages(picture, colours, box=CANVAS, tolerance=0, step=1):
    """The pages of the screens in the box, left to right (as indexes into `colours`, a list of
    each page's colours); a screen the box cuts off counts as None."""
    found = []
    for index, colour in enumerate(colours):
        for run in screens(picture, colour, box, tolerance, step):
            whole = tolerance > 0 or not cut_off(picture, colour, box, run)
            found.append((run[0], index if whole else None))
    return [index for _, index in sorted(found)]


def check_pages(name, picture, expected, colours, box=CANVAS):
    """The picture shows exactly the expected screens, left to right, each wholly inside the canvas:
    one per pane, in its page's colours (indexes into `colours`)."""
    shown = shown_pages(picture, colours, box)
    check(shown == expected, "%s shows every pane's page, left to right %r: %r" % (name, expected, shown))


def toolbar_cover(picture, box, colour=RULER_LIGHT[0]):
    """The share of the screen's width that the drawn bottom bar covers: the screen is the rows
    mostly of page colour; the bar's place is a band just above the screen's bottom (the home
    indicator's strip below it is page again), and a column is covered when most of the band's
    rows there are not page colour."""
    x0, y0, x1, y1 = box
    wanted = bytes(colour)
    counts = [picture.row(y, x0, x1).count(wanted) for y in range(y0, y1)]
    widest = max(counts) if counts else 0
    if widest == 0:
        return 0.0
    rows = [y0 + i for i, count in enumerate(counts) if count >= 0.4 * widest]
    top, bottom = rows[0], rows[-1]
    row = picture.row(counts.index(widest) + y0, x0, x1)
    page = [i // 3 for i in range(0, len(row), 3) if row[i:i + 3] == wanted]
    left, right = x0 + page[0], x0 + page[-1] + 1
    band = range(int(bottom - 0.12 * (bottom - top)), int(bottom - 0.02 * (bottom - top)))
    covered = 0
    for x in range(left, right):
        off = sum(1 for y in band if picture.row(y, x, x + 1) != wanted)
        if off * 2 >= len(band):
            covered += 1
    return covered / max(1, right - left)


def video_frames(path, every=0.5):
    """The video's frames every `every` seconds after its first second, as Pictures."""
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
                            "-of", "csv=p=0", path], capture_output=True, text=True)
    try:
        width, height = [int(value) for value in probe.stdout.strip().split(",")[:2]]
    except ValueError:
        return []
    raw = subprocess.run(["ffmpeg", "-v", "error", "-ss", "1", "-i", path, "-vf", "fps=%g" % (1 / every), "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-"], capture_output=True).stdout
    size = width * height * 3
    return [Picture(width, height, raw[i:i + size]) for i in range(0, len(raw) - size + 1, size)]


def video_duration(path):
    probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path],
                           capture_output=True, text=True)
    try:
        return float(probe.stdout.strip())
    except ValueError:
        return 0.0


def look(evidence, names=None):
    """The pixel facts of every picture of the folder (or of `names`) that a check knows; the
    names looked at."""
    def wanted(name):
        return (names is None or name in names) and os.path.exists(os.path.join(evidence, name + ".png"))

    def picture(name):
        return Picture.read(os.path.join(evidence, name + ".png"))

    looked = []
    ruler = [RULER_LIGHT, RULER_DARK]
    # B9: every phone and browser pane of the starter boards shows its page, the Duo its dark one.
    for name in ("B9-board-iphones", "B9-board-safari-chrome-samsung"):
        if wanted(name):
            looked.append(name)
            check_pages(name, picture(name), [0, 0, 0], ruler)
    if wanted("B9-duo-closed-dark"):
        looked.append("B9-duo-closed-dark")
        check_pages("B9-duo-closed-dark", picture("B9-duo-closed-dark"), [1], ruler)
    # B10: the bottom bar drawn across the screen while expanded, reduced to a small pill when
    # collapsed, in the same place.
    if wanted("B10-toolbar-expanded") and wanted("B10-toolbar-collapsed"):
        looked += ["B10-toolbar-expanded", "B10-toolbar-collapsed"]
        expanded = toolbar_cover(picture("B10-toolbar-expanded"), CANVAS_BESIDE_INSPECTOR)
        collapsed = toolbar_cover(picture("B10-toolbar-collapsed"), CANVAS_BESIDE_INSPECTOR)
        check(expanded >= 0.6, "B10-toolbar-expanded shows the bottom bar across the screen: it covers %.2f of it" % expanded)
        check(collapsed <= 0.35, "B10-toolbar-collapsed shows no full bottom bar: it covers %.2f of the screen" % collapsed)
    # B11, B20, B21: the light pane, then the dark pane of one board, side by side.
    # B21 shows the site, or the ruler when the site was missing (its records say which).
    pricing = os.path.join(evidence, "B21-ostrel-pricing.json")
    on_site = not os.path.exists(pricing) or any(record.get("heading") != "Local ruler fallback"
                                                 for record in json.loads(read(pricing)))
    for name, colours in (("B11-dual-theme-scrolled", ruler), ("B20-app-light", ruler), ("B20-app-dark", ruler),
                          ("B21-ostrel-dual", [SITE_LIGHT, SITE_DARK] if on_site else ruler)):
        if wanted(name):
            looked.append(name)
            shown = picture(name)
            check_pages(name, shown, [0, 1], colours)
            if name == "B21-ostrel-dual" and on_site:
                x0, y0, x1, y1 = CANVAS
                share = shown.share(SITE_BACKGROUND[0], (x0, y0, (x0 + x1) // 2, y1))
                check(share >= 0.02, "B21-ostrel-dual's light pane shows the site's background: share %.3f" % share)
    video = os.path.join(evidence, "B11-linked-scroll.mp4")
    if (names is None or "B11-linked-scroll" in names) and os.path.exists(video):
        looked.append("B11-linked-scroll")
        frames = video_frames(video)
        check(len(frames) >= 4, "B11-linked-scroll.mp4 has frames after its first second: %d" % len(frames))
        # The video is lossy: colours within a few steps, every other pixel.
        missing = [i for i, frame in enumerate(frames) if shown_pages(frame, ruler, CANVAS, 8, 2) != [0, 1]]
        check(not missing, "every B11 video frame after the first second holds both panes; not the frames at %s s"
              % ["%.1f" % (1 + i * 0.5) for i in missing])
    # B13: the keyboard, landscape and Duo panes show their page; the Duo's cover screen (closed)
    # and inner screen (open) differ where the device is drawn. The tabletop posture inherits the
    # open inner screen in the catalogue, so its device is drawn as the open one: the records name
    # the posture each picture shows.
    for name in ("B13-keyboard", "B13-landscape-safe-areas", "B13-duo-closed", "B13-duo-open", "B13-duo-tabletop"):
        if wanted(name):
            looked.append(name)
            check_pages(name, picture(name), [0], ruler)
    if wanted("B13-duo-closed") and wanted("B13-duo-open"):
        differing_pixels = differing(os.path.join(evidence, "B13-duo-closed.png"), os.path.join(evidence, "B13-duo-open.png"), CANVAS)
        check(differing_pixels >= 20000, "B13-duo-closed and B13-duo-open differ in the canvas: %d pixels" % differing_pixels)
    for name, posture in (("B13-duo-closed", "closed"), ("B13-duo-open", "open"), ("B13-duo-tabletop", "half-open-tabletop")):
        records = os.path.join(evidence, name + ".json")
        if wanted(name) and os.path.exists(records):
            shown = [pane.get("posture") for pane in json.loads(read(records))]
            check(shown == [posture], "%s.json records the posture %r: %r" % (name, posture, shown))
    # B16: the agent-access switch off, then on (its track in the accent colour), in the first group.
    switch = (400, 40, 680, 140)
    for name, on in (("B16-agent-access-off", False), ("B16-agent-access-on", True)):
        if wanted(name):
            looked.append(name)
            share = picture(name).share(SWITCH_ON, switch)
            check((share >= 0.01) == on, "%s shows the agent-access switch %s: accent share %.4f" % (name, "on" if on else "off", share))
    return looked


def large_viewport_height():
    resolved = json.loads(subprocess.run([os.path.join(BIN, "lumora-core"), "resolve"], capture_output=True, text=True, check=True).stdout)
    return resolved["viewport"]["large"]["h"]


def check_phase_one(evidence):
    records = check_pairs(evidence, PHASE_ONE)
    collapsed = records.get("B10-toolbar-collapsed", [])
    if check(len(collapsed) == 1, "B10-toolbar-collapsed has one pane"):
        check(collapsed[0]["toolbar"] == "collapsed", "the pane's toolbar is collapsed: %r" % collapsed[0]["toolbar"])
        height = large_viewport_height()
        check(collapsed[0]["page"].get("height") == height, "its page measures the large viewport %r: %r" % (height, collapsed[0]["page"].get("height")))
    scrolled = records.get("B11-dual-theme-scrolled", [])
    progress = [pane["page"].get("progress") for pane in scrolled]
    check(len(progress) == 2 and all(isinstance(p, (int, float)) and abs(p - 0.4) <= 0.005 for p in progress),
          "both panes scrolled to 0.4: %r" % progress)
    # The video runs until the sweep has ended: at least its 50 pauses of 75 ms.
    duration = video_duration(os.path.join(evidence, "B11-linked-scroll.mp4"))
    check(duration >= 3.75, "B11-linked-scroll.mp4 lasts the sweep's 3.75 s at least: %.2f s" % duration)
    look(evidence, PHASE_ONE + ["B11-linked-scroll"])


def check_phase_two(output, evidence, preferences_before):
    records = check_pairs(evidence, PHASE_TWO)
    look(evidence, PHASE_TWO)
    check(len(records.get("B14-quirk-lens", [{}])[0].get("findings", [])) >= 5, "B14 has at least five findings")
    check(read(os.path.join(evidence, "B19-bad-board.json")).strip() == "[]", "B19-bad-board.json is []")
    for name in ("pane", "pair", "board"):
        png = os.path.join(evidence, "B15-capture-%s.png" % name)
        check(os.path.exists(png) and png_size(png) is not None, "B15-capture-%s.png is a PNG" % name)
        notes = os.path.join(evidence, "B15-capture-%s.json" % name)
        check(os.path.exists(notes) and sorted(json.loads(read(notes))) == ["capture_notes", "engine_fidelity_notes"],
              "B15-capture-%s.json holds the capture notes" % name)
    stress = json.loads(read(os.path.join(evidence, "B19-stress-20-panes.json")))
    ids = [pane["id"] for pane in stress["panes"]]
    check([stress["paneCount"], stress["runtimeCount"], stress["alive"]] == [20, 20, True], "the stress readout counts 20 live panes")
    check(len(ids) == 20 and all(len(i) == 36 and i == i.upper() for i in ids), "20 upper-case pane ids")
    bad = glob.glob(os.path.join(output, "store", "corrupt-board", "boards.*.bad"))
    check(len(bad) == 1, "one boards.*.bad set aside: %r" % bad)
    # The board background beside the cards, low in the canvas where no card reaches.
    for mode, colour in (("dark", "1A1C24"), ("light", "ECEBE4")):
        png = os.path.join(evidence, "B20-app-%s.png" % mode)
        width, height = png_size(png)
        found = pixel(png, width - 40, height - 40)
        check(near(found, colour), "B20-app-%s.png shows the board background %s: %s" % (mode, colour, found))
    user = os.path.join(output, "config", "lumora", "preferences.ini")
    with open(user, "rb") as source:
        check((source.read(), os.stat(user).st_mtime_ns) == preferences_before, "the user's preferences are untouched")
    store = os.path.join(output, "store", "preferences.ini")
    check(not os.path.exists(store) or "appAppearance" not in read(store), "the run's own preferences hold no appAppearance")


ENGINE_PROGRAMS = ("lumora-qc", "node", "lumora-mac-providers")


def processes_of_run(output):
    """The QC engine's and the provider program's processes a run started that still run: they
    carry its QA store in their environment. Exited ones may take a moment to be reaped."""
    mark = ("LUMORA_QA_STORE=" + os.path.join(output, "store")).encode()
    found = []
    for _ in range(40):
        found = []
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                with open(os.path.join("/proc", name, "environ"), "rb") as source:
                    if mark not in source.read().split(b"\0"):
                        continue
                with open(os.path.join("/proc", name, "cmdline"), "rb") as source:
                    words = [os.path.basename(word.decode(errors="replace")) for word in source.read().split(b"\0")[:2]]
                with open(os.path.join("/proc", name, "stat"), "rb") as source:
                    zombie = source.read().rsplit(b")", 1)[-1].split()[0] == b"Z"
            except OSError:
                continue
            if not zombie and any(word in ENGINE_PROGRAMS for word in words):
                found.append("%s %s" % (name, " ".join(words)))
        if not found:
            break
        time.sleep(0.25)
    return found


def check_agent_access(output, evidence):
    for name in AGENT_IMAGES:
        png = os.path.join(evidence, name + ".png")
        check(os.path.exists(png) and png_size(png) is not None, "%s.png is a PNG" % name)
    look(evidence, AGENT_IMAGES)
    checks = os.path.join(evidence, "B16-agent-access-checks.txt")
    if check(os.path.exists(checks), "B16-agent-access-checks.txt exists"):
        with open(checks, "rb") as source:
            check(source.read() == AGENT_CHECKS_LINE.encode(), "B16-agent-access-checks.txt holds the 134-byte PASS line")
    report = os.path.join(evidence, "B16-run-qc-report.json")
    if check(os.path.exists(report), "B16-run-qc-report.json exists"):
        first = (json.loads(read(report)).get("targets") or [{}])[0]
        check(first.get("engine") == "system-webkit", "the report's first target is system-webkit: %r" % first.get("engine"))
        screenshot = first.get("screenshot") or ""
        check(os.path.isfile(screenshot) and png_size(screenshot) is not None, "the report's screenshot is a PNG: %r" % screenshot)
    folder = os.path.join(output, "store", "agent-access-evidence")
    settings = json.loads(read(os.path.join(folder, "settings.json")))
    check(settings.get("agentAccess", {}).get("enabled") is False, "the harness left agent access off")
    check(not os.path.exists(os.path.join(folder, "agent-access.json")), "no agent-access.json is left")
    check(os.path.isdir(os.path.join(folder, "failed")), "failed/ exists")
    missing = os.path.join(folder, "missing-runtime")
    check(os.path.isdir(missing) and not os.listdir(missing), "missing-runtime/ is empty")
    left = processes_of_run(output)
    check(left == [], "no engine or provider process of the run is left: %r" % left)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "look":
        looked = look(sys.argv[2])
        print("looked at: %s" % " ".join(looked))
        if failures:
            print("FAILED:\n  " + "\n  ".join(failures))
            return 1
        print("ok")
        return 0
    if len(sys.argv) != 2 or sys.argv[1] not in ("pricing", "site-missing", "no-store", "unwritable-folder", "off-loopback",
                                                   "phase-one", "phase-two", "no-fixture-root", "missing-runtime",
                                                   "two-engines"):
        print(__doc__, file=sys.stderr)
        return 2
    case = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="lumora-qa-%s-" % case) as output:
        evidence = os.path.join(output, "evidence")
        if case == "pricing":
            status = run(output, {})
            if check(status == 0, "exit status 0, not %d" % status):
                check_pass(output, evidence, SITE_HEADING)
        elif case == "site-missing":
            status = run(output, {"LUMORA_QA_SITE_MISSING": "1"})
            if check(status == 0, "exit status 0, not %d" % status):
                check_pass(output, evidence, "Local ruler fallback")
        elif case == "no-store":
            status = run(output, {"LUMORA_QA_NO_STORE": "1"})
            check(status == 1, "exit status 1, not %d" % status)
            line = "FAIL QA requires LUMORA_QA_STORE"
            check(read(os.path.join(evidence, "qa-evidence-2b.log")) == line + "\n", "the log holds %r" % line)
            check(line in stderr_lines(output), "standard error carries %r" % line)
            records = json.loads(read(os.path.join(evidence, "qa-failure.json")))
            site = "http://127.0.0.1:%d/qa/site/" % server_port(output)
            check([record["currentURL"] for record in records] == [site, site], "both panes were at %s" % site)
            # Without a store the run keeps its boards, website data, settings and preferences in
            # private folders of the temporary folder, and removes them when it ends.
            left = [name for name in os.listdir(os.path.join(output, "tmp")) if name.startswith(("lumora-run-", "lumora-qa-"))]
            check(left == [], "the run's private folders are gone from its temporary folder: %r" % left)
        elif case == "unwritable-folder":
            blocker = os.path.join(output, "file")
            with open(blocker, "w", encoding="utf-8") as out:
                out.write("not a folder\n")
            status = run(output, {"LUMORA_EVIDENCE_DIR": os.path.join(blocker, "evidence")})
            check(status == 1, "exit status 1, not %d" % status)
            lines = stderr_lines(output)
            check(bool(lines) and lines[-1].startswith("FAIL "), "standard error ends with a FAIL line: %r" % lines[-1:])
        elif case == "off-loopback":
            status = run(output, {"LUMORA_FIXTURE_URL": "http://example.com"})
            check(status == 1, "exit status 1, not %d" % status)
            line = "FAIL The fixture URL must be a loopback http URL\n"
            check(read(os.path.join(evidence, "qa-evidence-2b.log")) == line, "the log holds %r" % line)
            requests = os.path.join(output, "server-requests.log")
            check(not os.path.exists(requests) or not read(requests).strip(), "no request reached the fixture server")
            records = json.loads(read(os.path.join(evidence, "qa-failure.json")))
            check([record["device"] for record in records] == ["iphone-17", "iphone-se-3", "iphone-duo"],
                  "the failure records list the board shown at launch")
        elif case == "phase-one":
            status = run(output, {}, "")
            if check(status == 0, "exit status 0, not %d" % status):
                check(read(os.path.join(evidence, "qa-evidence.log")) == "PASS B9 B10 B11 B12\n", "the log holds the B9 PASS line")
                check_phase_one(evidence)
        elif case == "phase-two":
            # The user's own preference, which the run must neither read nor write.
            user = os.path.join(output, "config", "lumora", "preferences.ini")
            os.makedirs(os.path.dirname(user))
            with open(user, "w", encoding="utf-8") as out:
                out.write("[Preferences]\nappAppearance=dark\n")
            with open(user, "rb") as source:
                before = (source.read(), os.stat(user).st_mtime_ns)
            status = run(output, {}, "2")
            if check(status == 0, "exit status 0, not %d" % status):
                check(read(os.path.join(evidence, "qa-evidence.log")) == "PASS B13 B14 B15 B19 B20\n", "the log holds the B13 PASS line")
                check_phase_two(output, evidence, before)
                check_agent_access(output, evidence)
        elif case == "no-fixture-root":
            status = run(output, {"LUMORA_QA_NO_FIXTURE_ROOT": "1"}, "2")
            check(status == 1, "exit status 1, not %d" % status)
            line = "FAIL QA requires the repository fixture directory\n"
            check(read(os.path.join(evidence, "qa-evidence.log")) == line, "the log holds %r" % line)
            records = json.loads(read(os.path.join(evidence, "qa-failure.json")))
            check([record["device"] for record in records] == ["iphone-duo"], "qa-failure.json lists the one Duo pane")
        elif case == "missing-runtime":
            empty = os.path.join(output, "empty-runtime")
            os.makedirs(empty)
            status = run(output, {"LUMORA_QC_ROOT": empty}, "2")
            check(status == 1, "exit status 1, not %d" % status)
            line = "FAIL Bundled Node runtime or QC engine is missing at %s\n" % empty
            check(read(os.path.join(evidence, "qa-evidence.log")) == line, "the log holds %r" % line)
            check(os.path.exists(os.path.join(evidence, "B15-capture-board.png")), "B15 ran before the harness")
            check(not os.path.exists(os.path.join(evidence, "B16-agent-access-off.png")), "no agent-access image was taken")
            left = processes_of_run(output)
            check(left == [], "no engine or provider process of the run is left: %r" % left)
        elif case == "two-engines":
            scenario = os.path.join(output, "engine-scenario.json")
            listing = {"engines": [{"id": "chromium", "available": False}, {"id": "system-webkit", "available": True}]}
            with open(scenario, "w", encoding="utf-8") as out:
                json.dump([{"match": "^engines list", "stdout": [listing]}], out)
            status = run(output, {"LUMORA_QC_SCENARIO": scenario}, "2")
            check(status == 1, "exit status 1, not %d" % status)
            line = "FAIL Fixture panes did not become ready\n"
            check(read(os.path.join(evidence, "qa-evidence.log")) == line, "the log holds %r" % line)
            check(not os.path.exists(os.path.join(evidence, "B16-agent-access-off.png")), "no agent-access image was taken")
            left = processes_of_run(output)
            check(left == [], "no engine or provider process of the run is left: %r" % left)
        if failures:
            print("FAILED:\n  " + "\n  ".join(failures))
            if os.path.isdir(evidence):
                print("--- evidence: %s" % " ".join(sorted(os.listdir(evidence))))
            failed = os.path.join(evidence, "qa-failure.json")
            if os.path.exists(failed):
                print("--- qa-failure.json (device, currentURL, error, probe url)")
                for record in json.loads(read(failed)):
                    print("  %s %s %r %s" % (record["device"], record["currentURL"], record["error"], record["metrics"].get("url")))
            for name in ("lumora.err", "driver.err", "server.err"):
                path = os.path.join(output, name)
                if os.path.exists(path):
                    print("--- %s (last lines)" % name)
                    print("\n".join(read(path).splitlines()[-20:]))
            return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
