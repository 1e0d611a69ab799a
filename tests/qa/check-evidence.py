#!/usr/bin/env python3
"""check-evidence.py CASE: one QA evidence run (run-evidence.sh) and the checks of its outcome.

Cases:
  pricing            gate "2b": PASS, the pricing records, the window image and its records
  site-missing       gate "2b" with /qa/site/ answering 404: PASS on the ruler page
  no-store           gate "2b" without LUMORA_QA_STORE: FAIL at the first capture
  unwritable-folder  gate "2b" with the evidence folder below a regular file: FAIL on stderr only
  off-loopback       gate "2b" with LUMORA_FIXTURE_URL=http://example.com: FAIL before any request
"""
import json
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
RUN = os.path.join(HERE, "run-evidence.sh")
PRICING_KEYS = ["bodyBackground", "heading", "pricingBottom", "pricingTop", "progress", "scrollY", "theme", "visible"]
PANE_KEYS = ["browser", "device", "findings", "keyboardOpen", "orientation", "page", "posture", "shadeSafeAreas", "toolbar"]
SITE_HEADING = "Simple pricing for field teams"
PASS_LINE = "PASS B21 ostrel linked dual-theme pricing\n"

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


def run(output, environment):
    env = dict(os.environ)
    env.pop("LUMORA_QA_DISPLAY_READY", None)
    env.update(environment)
    result = subprocess.run([RUN, "2b", output], env=env, capture_output=True, text=True)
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
    size = png_size(os.path.join(evidence, "B21-ostrel-dual.png"))
    windows = [json.loads(line) for line in read(os.path.join(output, "driver.out")).splitlines() if line.strip()]
    check(bool(windows) and size == (windows[-1]["width"], windows[-1]["height"]),
          "the image %r has the window's size %r" % (size, windows[-1] if windows else None))


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in ("pricing", "site-missing", "no-store", "unwritable-folder", "off-loopback"):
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
        if failures:
            print("FAILED:\n  " + "\n  ".join(failures))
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
