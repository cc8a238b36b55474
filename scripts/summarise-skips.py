#!/usr/bin/env python3
"""Prints one line saying how many tests of a ctest run skipped and why, from the JUnit file
ctest writes with --output-junit. The reason of a skip is GoogleTest's message (the lines
between "…: Skipped" and "[  SKIPPED ]") or, for a script test, its last line of output. The
skips for want of the sample photographs are counted together, since one folder mends them all.
  scripts/summarise-skips.py RESULTS.xml
  scripts/summarise-skips.py --self-test
"""
import collections
import os
import re
import sys
import tempfile
import xml.etree.ElementTree as ET

# A skip whose message says a sample file, photograph, bracket or the test data is missing.
SAMPLES = re.compile(r"\bsample|testdata|test data|VX_TESTDATA|photograph|\bbrackets?\b.*\b(not present|absent)"
                     r"|\braws?\b.*\b(not present|absent)|\bnot present\b", re.I)
TESTDATA_HINT = "for want of the sample photographs (put them in ../shared/testdata or set VX_TESTDATA; see README.md)"


def reason(output):
    found = re.search(r": Skipped\n(.*?)\n\[  SKIPPED \]", output, re.S)
    if found and found.group(1).strip():
        text = found.group(1).strip()
    else:
        lines = [line.strip() for line in output.splitlines() if line.strip() and not line.startswith("[")]
        text = lines[-1] if lines else "no reason given"
    return " ".join(text.split())


def summary(path):
    tests = ET.parse(path).getroot().iter("testcase")
    total, reasons = 0, collections.Counter()
    for test in tests:
        total += 1
        if test.get("status") != "notrun" and test.find("skipped") is None:
            continue
        out = test.find("system-out")
        why = reason(out.text if out is not None and out.text else "")
        reasons[TESTDATA_HINT if SAMPLES.search(why) else why] += 1
    skipped = sum(reasons.values())
    if not skipped:
        return f"Skipped 0 of {total} tests."
    parts = [f"{n} {why}" for why, n in reasons.most_common(3)]
    rest = reasons.most_common()[3:]
    if rest:
        parts.append(f"{sum(n for _, n in rest)} for {len(rest)} other reasons")
    return f"Skipped {skipped} of {total} tests: " + ", ".join(parts) + f" (each one's reason is in {path})."


def self_test():
    def case(name, status, output):
        return (f'<testcase name="{name}" classname="{name}" status="{status}">'
                f"<system-out>{output}</system-out></testcase>")
    skip = "x.cpp:3: Skipped\n{}\n\n[  SKIPPED ] A.B (0 ms)\n"
    xml = ('<testsuite tests="5">' + case("Ran", "run", "[  PASSED  ] 1 test.")
           + case("Raw", "notrun", skip.format("sample file not present: raw/IMG_1.CR2"))
           + case("Set", "notrun", skip.format("St. Louis brackets not present"))
           + case("Gl", "notrun", skip.format("no OpenGL context: no display"))
           + case("Table", "notrun", "generated files: skipped noise table: the converter is not built") + "</testsuite>")
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "r.xml")
        with open(path, "w") as f:
            f.write(xml)
        line = summary(path)
    wanted = ["Skipped 4 of 5 tests:", "2 for want of the sample photographs", "1 no OpenGL context: no display",
              "1 generated files: skipped noise table: the converter is not built"]
    missing = [w for w in wanted if w not in line]
    if missing or "\n" in line:
        print(f"self-test: {line!r} lacks {missing}", file=sys.stderr)
        return 1
    print("skip summary: self-test ok")
    return 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    try:
        print(summary(sys.argv[1]))
    except (OSError, ET.ParseError) as error:
        print(f"Skipped tests: no summary, {sys.argv[1]} could not be read ({error}).")
