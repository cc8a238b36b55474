#!/usr/bin/env python3
"""Writes the keyed-archive fixtures of KeyedUnarchiverTest.cpp with plistlib (binary form, UIDs
as plistlib.UID), in the shape the previous version's preset files have: a preset object whose
parameter list holds parameter objects. Run once from this folder; the files are kept."""
import plistlib
from plistlib import UID


def archive(objects, root=1):
    return plistlib.dumps({"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": UID(root)},
                           "$objects": objects}, fmt=plistlib.FMT_BINARY)


def cls(name, *supers):
    return {"$classname": name, "$classes": [name, *supers, "NSObject"]}


# 0 $null, 1 the preset, 2 its class, 3 its name, 4 the parameter array, 5 array class,
# 6 parameter, 7 parameter class, 8 identifier, 9 a point, 10 NSValue class, 11 a dictionary,
# 12 dictionary class, 13 key
preset = [
    "$null",
    {"$class": UID(2), "name": UID(3), "parameters": UID(4), "origin": UID(9), "extra": UID(11), "nothing": UID(0)},
    cls("VXCor2017Preset"),
    "My look",
    {"$class": UID(5), "NS.objects": [UID(6)]},
    cls("NSArray"),
    {"$class": UID(7), "_identifier": UID(8), "_value": 75.0, "_minValue": 0.0, "_maxValue": 100.0, "_isHidden": False},
    cls("VXParameter"),
    "c17Exposure",
    {"$class": UID(10), "NS.pointval": "{0.5, 0.6}", "NS.special": 1},
    cls("NSValue"),
    {"$class": UID(12), "NS.keys": [UID(13)], "NS.objects": [UID(8)]},
    cls("NSDictionary"),
    "key",
]
open("keyed-preset.bin", "wb").write(archive(preset))

# A reference past the last object.
open("keyed-out-of-range.bin", "wb").write(archive(["$null", {"$class": UID(2), "name": UID(9)}, cls("VXParameter")]))
# An array that holds itself.
open("keyed-cycle.bin", "wb").write(archive(["$null", {"$class": UID(2), "NS.objects": [UID(1)]}, cls("NSMutableArray")]))
# A class nobody allowed.
open("keyed-other-class.bin", "wb").write(archive(["$null", {"$class": UID(2)}, cls("NSURL")]))
