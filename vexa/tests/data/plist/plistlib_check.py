#!/usr/bin/env python3
"""Checks property lists written by the project against Python's plistlib.

    plistlib_check.py write DIR COUNT SEED
        writes COUNT random property lists with plistlib into DIR, each in both forms:
        random-NNN.xml.plist and random-NNN.binary.plist
    plistlib_check.py check DIR COUNT SEED
        reads every DIR/<stem>.*.out.plist with plistlib and compares it with the value it
        must hold: the fixture of make_fixtures.py for the stem fixture-<name>, the random
        list of the same COUNT and SEED for random-NNN. Exits 1 on any difference.
"""
import datetime
import math
import os
import plistlib
import random
import struct
import sys

sys.dont_write_bytecode = True  # runs from the source tree; writes only into DIR
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_fixtures import FIXTURES  # noqa: E402

EPOCH = datetime.datetime(2001, 1, 1)
# Alphabets of the random strings: several scripts, text beyond U+FFFF, white space and
# the characters XML escapes. Control characters other than tab and line feed are left
# out: the XML form cannot carry them (plistlib refuses them, and turns CR into LF).
ALPHABETS = [
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:-_/",
    "<>&\"']]>",
    " \t\n",
    "\u00e0\u00e9\u00ee\u00f5\u00fc\u00df\u00f1\u00e7\u00c5\u00d8",
    "\u03b1\u03b2\u03b3\u03b4\u03a9\u0416\u0436\u044f\u0449\u042f",
    "\u65e5\u672c\u8a9e\u4e2d\u6587\u5b57\u6f22\ud55c\uad6d\uc5b4",
    "\u0627\u0644\u0639\u0631\u0628\u05e2\u05d1\u05e8\u0939\u093f",
    "\U0001F600\U0001F44D\U0001F3FD\U0001F511\U0001F680\U00020000\U0001D11E",
    "\ufeff\ufffd\u200d\u00a0\ue000",
]


def random_string(rng):
    kind = rng.random()
    if kind < 0.08:
        return ""
    if kind < 0.16:
        return "".join(rng.choice(" \t\n") for _ in range(rng.randint(1, 4)))
    alphabets = rng.sample(ALPHABETS, rng.randint(1, 3))
    return "".join(rng.choice(rng.choice(alphabets)) for _ in range(rng.randint(1, 40)))


def random_real(rng):
    kind = rng.randrange(5)
    if kind == 0:  # no -0.0: plistlib's binary writer merges it with an equal 0.0
        return rng.choice([0.0, 0.1, 0.1 + 0.2, 1e21, 5e-324, 1.7976931348623157e308,
                           2.2250738585072014e-308, math.inf, -math.inf, 1 / 3])
    if kind == 1:
        return rng.uniform(-1000, 1000)
    if kind == 2:
        return rng.random() * 10.0 ** rng.randint(-300, 300) * rng.choice([1, -1])
    if kind == 3:
        return float(rng.randint(-2**53, 2**53))
    while True:  # any bit pattern but NaN, whose payload the XML form cannot carry
        value = struct.unpack(">d", rng.getrandbits(64).to_bytes(8, "big"))[0]
        if not math.isnan(value):
            return value


def random_integer(rng):
    kind = rng.randrange(3)
    if kind == 0:
        return rng.choice([0, 1, -1, 255, 256, 65535, 65536, 2**32 - 1, 2**32, 2**62, -2**62,
                           2**63 - 1, -2**63])
    if kind == 1:
        return rng.randint(-1000, 1000)
    return rng.randint(-2**62, 2**62)


def random_scalar(rng):
    kind = rng.randrange(6)
    if kind == 0:
        return random_string(rng)
    if kind == 1:
        return random_integer(rng)
    if kind == 2:
        return random_real(rng)
    if kind == 3:
        return rng.random() < 0.5
    if kind == 4:  # whole seconds from year 1 to 9999
        low = (datetime.datetime(1, 1, 1) - EPOCH).total_seconds()
        high = (datetime.datetime(9999, 12, 31, 23, 59, 59) - EPOCH).total_seconds()
        return EPOCH + datetime.timedelta(seconds=rng.randint(int(low), int(high)))
    return rng.randbytes(rng.choice([0, 1, 2, 3, 53, 54, 55, rng.randint(0, 200)]))


def random_value(rng, depth):
    kind = rng.random()
    if depth < 5 and kind < 0.25:
        return {random_string(rng): random_value(rng, depth + 1) for _ in range(rng.randint(0, 8))}
    if depth < 5 and kind < 0.45:
        return [random_value(rng, depth + 1) for _ in range(rng.randint(0, 8))]
    return random_scalar(rng)


def random_lists(count, seed):
    rng = random.Random(seed)
    out = {}
    for i in range(count):
        root = {random_string(rng): random_value(rng, 1) for _ in range(rng.randint(0, 6))}
        out["random-%03d" % i] = root if rng.random() < 0.7 else [root, random_value(rng, 1)]
    return out


def difference(expected, actual, where="root"):
    """The first place where actual differs from expected (types strictly, reals bit for
    bit), or None."""
    if type(expected) is not type(actual):
        return "%s: %s expected, %s found (%r)" % (where, type(expected).__name__, type(actual).__name__, actual)
    if isinstance(expected, dict):
        if set(expected) != set(actual):
            return "%s: keys %r expected, %r found" % (where, sorted(expected), sorted(actual))
        for key in expected:
            found = difference(expected[key], actual[key], "%s[%r]" % (where, key))
            if found:
                return found
        return None
    if isinstance(expected, list):
        if len(expected) != len(actual):
            return "%s: %d elements expected, %d found" % (where, len(expected), len(actual))
        for i, (e, a) in enumerate(zip(expected, actual)):
            found = difference(e, a, "%s[%d]" % (where, i))
            if found:
                return found
        return None
    if isinstance(expected, float):
        same = struct.pack(">d", expected) == struct.pack(">d", actual)
    else:
        same = expected == actual
    return None if same else "%s: %r expected, %r found" % (where, expected, actual)


def main():
    command, folder, count, seed = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    if command == "write":
        for stem, value in random_lists(count, seed).items():
            for form, fmt in (("xml", plistlib.FMT_XML), ("binary", plistlib.FMT_BINARY)):
                with open(os.path.join(folder, "%s.%s.plist" % (stem, form)), "wb") as f:
                    plistlib.dump(value, f, fmt=fmt)
        return 0
    expected = {"fixture-" + name: value for name, value in FIXTURES.items()}
    expected.update(random_lists(count, seed))
    written = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".out.plist"):
            written.setdefault(name.split(".", 1)[0], []).append(os.path.join(folder, name))
    checked, failures = 0, []
    for stem, value in sorted(expected.items()):
        outputs = written.get(stem, [])
        if not outputs:
            failures.append("%s: nothing written" % stem)
        for path in outputs:
            checked += 1
            try:
                with open(path, "rb") as f:
                    found = difference(value, plistlib.load(f))
            except Exception as error:  # a file plistlib rejects is a failure like any other
                found = "rejected: %s: %s" % (type(error).__name__, error)
            if found:
                failures.append("%s: %s" % (os.path.basename(path), found))
    for line in failures:
        print(line)
    print("%d files read by plistlib, %d failures" % (checked, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
