#!/usr/bin/env python3
"""The stand-in capture driver refuses every destination but a plain file of its evidence folder,
writes nothing for a refused request or a stop that names no recording, and ends with its
requester or its standard input."""
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest
import uuid

DRIVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "capture-driver")


def wait_for(condition, seconds=20.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.025)
    return None


class CaptureDriverTests(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="lumora-driver-")
        self.store = os.path.join(self.folder.name, "store")
        self.evidence = os.path.join(self.folder.name, "evidence")
        os.mkdir(self.store)
        os.mkdir(self.evidence)

    def tearDown(self):
        self.folder.cleanup()

    def start(self):
        driver = subprocess.Popen([sys.executable, DRIVER, "--store", self.store, "--evidence", self.evidence],
                                  stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        def stop():
            if driver.poll() is None:
                driver.kill()
                driver.wait()
            driver.stdin.close()
            driver.stderr.close()
        self.addCleanup(stop)
        return driver

    def request(self, op, path, pid=None, window=12345):
        request_id = str(uuid.uuid4()).upper()
        text = json.dumps({"id": request_id, "op": op, "window": window, "path": path, "pid": pid or os.getpid()})
        temporary = os.path.join(self.store, ".request")
        with open(temporary, "w", encoding="utf-8") as out:
            out.write(text)
        os.replace(temporary, os.path.join(self.store, "evidence-request.json"))

        def answered():
            try:
                with open(os.path.join(self.store, "evidence-response.json"), encoding="utf-8") as source:
                    response = json.load(source)
            except (OSError, ValueError):
                return None
            return response if response.get("id") == request_id and response.get("complete") is True else None

        response = wait_for(answered)
        self.assertIsNotNone(response, "no answer to %s %s" % (op, path))
        return response

    def test_refuses_every_path_but_a_plain_file_of_the_evidence_folder(self):
        self.start()
        outside = os.path.join(self.folder.name, "outside.png")
        target = os.path.join(self.folder.name, "target.png")
        with open(target, "wb") as out:
            out.write(b"keep")
        os.symlink(target, os.path.join(self.evidence, "link.png"))
        os.mkdir(os.path.join(self.evidence, "sub"))
        cases = [
            ("image", outside),
            ("image", os.path.join(self.evidence, "sub", "inner.png")),
            ("image", os.path.join(self.evidence, "..", "escape.png")),
            ("image", os.path.join(self.evidence, "link.png")),
            ("image", os.path.join(self.evidence, "name with space.png")),
            ("image", os.path.join(self.evidence, "video.mp4")),
            ("video", os.path.join(self.evidence, "image.png")),
            ("image", "relative.png"),
            ("image", 7),
        ]
        before = sorted(os.listdir(self.evidence))
        for op, path in cases:
            response = self.request(op, path)
            self.assertEqual(response["code"], 2, (op, path))
            self.assertEqual(response["error"], "Refused evidence path outside the evidence folder", (op, path))
        self.assertFalse(os.path.exists(outside))
        self.assertFalse(os.path.exists(os.path.join(self.folder.name, "escape.png")))
        with open(target, "rb") as source:
            self.assertEqual(source.read(), b"keep", "nothing written through the link")
        self.assertEqual(sorted(os.listdir(self.evidence)), before, "nothing written, no temporary left")

    def test_unknown_op_and_missing_window_fail_without_writing(self):
        self.start()
        self.assertEqual(self.request("audio", os.path.join(self.evidence, "a.png"))["code"], 1)
        self.assertEqual(self.request("image", os.path.join(self.evidence, "a.png"), window=0)["code"], 1)
        self.assertEqual(os.listdir(self.evidence), [])

    def test_a_stop_that_names_no_recording_fails_without_writing(self):
        self.start()
        response = self.request("stop", os.path.join(self.evidence, "B11-linked-scroll.mp4"))
        self.assertEqual(response["code"], 1)
        self.assertIn("No recording", response["error"])
        self.assertEqual(os.listdir(self.evidence), [])

    def test_ends_with_its_standard_input_or_its_requester(self):
        driver = self.start()
        driver.stdin.close()
        self.assertEqual(driver.wait(timeout=20), 0)

        driver = self.start()
        gone = subprocess.Popen(["true"])
        gone.wait()
        self.request("image", os.path.join(self.folder.name, "refused.png"), pid=gone.pid)
        self.assertEqual(driver.wait(timeout=20), 0)


if __name__ == "__main__":
    unittest.main()
