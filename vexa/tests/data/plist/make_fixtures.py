#!/usr/bin/env python3
"""Writes the property-list fixtures of PlistInterop with Python's plistlib, each value in
both forms: <name>.xml.plist and <name>.binary.plist. Run from this folder:
    python3 make_fixtures.py
The expected values are spelled out again in vexa/tests/utils/PlistInteropTest.cpp."""
import datetime
import math
import plistlib

FIXTURES = {
    "strings": {
        "ascii": "plain <&> text",
        "latin": "Gr\u00fc\u00dfe",
        "cjk": "\u65e5\u672c",
        "cyrillic": "\u041f\u0440\u0438\u0432\u0435\u0442",
        "arabic": "\u0645\u0631\u062d\u0628\u0627",
        "emoji": "\U0001F600\U0001F44D\U0001F3FD",
        "mixed": "a\u65e5\U0001F600b",
        "long": "\u00e9" * 20,
        "\u043a\u043b\u044e\u0447": 1,
        "\U0001F511": 2,
    },
    "whitespace": {
        "array": [" ", "\t", "\n", "  \t\n  ", "", " x "],
        " ": "blank key",
        "\t": "tab key",
        "\n": " ",
    },
    "reals": [0.1, 0.1 + 0.2, math.pi, math.e, 1e21, 1e-7, 1234567.0, 123456789012345678.0,
              5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, -0.0, -1.5, 1 / 3,
              math.inf, -math.inf],
    "mixed": {
        "integers": [0, 255, 256, -1, 2**62, -2**62, 2**63 - 1, -2**63],
        "flags": [True, False],
        "zero": 0.0,  # not beside -0.0: plistlib's binary writer would merge the two
        "dates": [datetime.datetime(2001, 1, 1), datetime.datetime(1999, 6, 15, 12, 0, 0),
                  datetime.datetime(1960, 1, 1), datetime.datetime(9999, 12, 31, 23, 59, 59)],
        "data": [b"", bytes(range(256)), b"x" * 54],
        "empty": {"dict": {}, "array": []},
        "nested": [[[{"deep": "\u00e9t\u00e9"}]]],
    },
}

if __name__ == "__main__":
    for name, value in FIXTURES.items():
        with open(name + ".xml.plist", "wb") as f:
            plistlib.dump(value, f, fmt=plistlib.FMT_XML, sort_keys=True)
        with open(name + ".binary.plist", "wb") as f:
            plistlib.dump(value, f, fmt=plistlib.FMT_BINARY, sort_keys=True)
