#!/usr/bin/env python3
"""Writes the noise-profile file that the converter turns into the built-in table.

usage: merge.py cameras.json [darktable-noiseprofiles.json] > merged.json

cameras.json names the cameras of the table (all of them, with the reference entries the
library ships). With a darktable file, each of those cameras takes darktable's entries and
the reference entries override them at the same ISO; cameras absent there keep their
reference entries. Without it, the output is cameras.json as it stands.
"""
import json
import sys


def main():
    cameras = json.load(open(sys.argv[1]))
    measured = {}
    if len(sys.argv) > 2:
        for maker in json.load(open(sys.argv[2]))["noiseprofiles"]:
            for model in maker["models"]:
                measured[maker["maker"] + " " + model["model"]] = model["profiles"]
    for maker in cameras["noiseprofiles"]:
        for model in maker["models"]:
            key = maker["maker"] + " " + model["model"]
            if key not in measured:
                continue
            reference = {p["iso"]: p for p in model["profiles"]}
            entries = [{"iso": p["iso"], "a": p["a"], "b": p["b"]} for p in measured[key]]
            for e in entries:
                if e["iso"] in reference:
                    e.update(reference.pop(e["iso"]))
            model["profiles"] = entries + list(reference.values())
    json.dump(cameras, sys.stdout, indent=1)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
