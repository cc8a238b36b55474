#!/usr/bin/env python3
"""Fails when the application names a command mark or a mode by its number where the code
compares, switches on, passes or lists one: every such place takes the name from the one list
(Classes/Service/Services/VXUICommands.def for the marks, VXModes.h for the modes), so a number
cannot drift from the command it meant. The tables' own tests, which check the numbers, read
them through the lookups this check does not look at (identifierForMark, modeDict, modeArray of
a raw array). Comments do not count.
Run by ctest; also by hand:
  scripts/check-command-numbers.py [repository root]
  scripts/check-command-numbers.py --self-test   (the check catches planted numbers)
"""
import os
import re
import sys
import tempfile

FOLDERS = ("Classes", "VXSharedClasses", "KalvikExtension", "HelperProjects")
MARK = r"(?:1\d\d|2[0-4]\d)"
MODE = r"(?:\d+)"
PATTERNS = [
    re.compile(r"\bcase\s+" + MARK + r"\s*:"),
    re.compile(r"\b(?:reactionMark|forceReactionMark|reactionWithMark|enabled|hidden|hiddenMark|enabledMark|"
               r"changeModeMark)\(\s*" + MARK + r"\b"),
    re.compile(r"\btag\(\)\s*[!=]=\s*" + MARK + r"\b"),
    re.compile(r"\bVXUIMark\s+\w+\s*=\s*\d"),
    re.compile(r"\b(?:isCurrentMode|isToMode|isFromMode|transitStart|forceTransit|transitStartWithRelease)"
               r"\(\s*\{?\s*" + MODE + r"\b"),
    re.compile(r"\b(?:currentMode|toMode|fromMode)\(\)\s*[!=]=\s*" + MODE + r"\b"),
    re.compile(r"\bVXModes\s*\w*\s*=?\s*\{\s*" + MODE + r"\b"),
    re.compile(r"\bVXMode\s+\w+\s*=\s*" + MODE + r"\s*;"),
    re.compile(r"\bmodeForEffect\(\)[^{]*\{\s*return\s+" + MODE + r"\s*;"),
]
# The one lists themselves.
HOMES = {os.path.join("Classes", "Service", "Services", "VXModes.h"),
         os.path.join("Classes", "Service", "Services", "VXUICommands.def")}


def without_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: re.sub(r"[^\n]", " ", m.group(0)), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def check(root):
    bad = []
    for folder in FOLDERS:
        for here, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(here, name)
                rel = os.path.relpath(path, root)
                if rel in HOMES:
                    continue
                with open(path, encoding="utf-8", errors="replace") as f:
                    lines = without_comments(f.read()).split("\n")
                for number, line in enumerate(lines, 1):
                    if any(p.search(line) for p in PATTERNS):
                        bad.append(f"{rel}:{number}: {line.strip()}")
    for line in bad:
        print(f"command numbers: {line}: name the command or mode from VXUICommands.def or VXModes.h",
              file=sys.stderr)
    if not bad:
        print("command numbers: ok")
    return int(bool(bad))


def self_test():
    planted = ["case 134: return 1;", "reaction->reactionMark(208);", "if (item->tag() == 162) {}",
               "constexpr VXUIMark kZoom = 119;", "state->transitStart(2);", "isCurrentMode({1001, 1002});",
               "if (state->currentMode() == 99) {}", "static const VXModes s{2, 1, 9};",
               "constexpr VXMode kHand = 2;", "VXMode modeForEffect() const override { return 1003; }",
               "rules.enabled(115, mode);"]
    clean = ["case VXUIIdUndo: return 1;  // case 134: in a comment", "reaction->reactionMark(VXUIIdCropLeft);",
             "state->transitStart(VXModeHand);", "static const VXModes s{VXModeHand, VXModeBrush};",
             "layer->setTextureScaleMode(1);", "percent == 100;", "/* case 135: */"]
    with tempfile.TemporaryDirectory() as tmp:
        os.makedirs(os.path.join(tmp, "Classes"))
        path = os.path.join(tmp, "Classes", "Planted.cpp")
        with open(path, "w") as f:
            f.write("\n".join(clean) + "\n")
        if check(tmp) != 0:
            print("self-test: the clean file was refused", file=sys.stderr)
            return 1
        for text in planted:
            with open(path, "w") as f:
                f.write(text + "\n")
            if check(tmp) != 1:
                print(f"self-test: missed {text}", file=sys.stderr)
                return 1
    print("command numbers: self-test ok")
    return 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    sys.exit(check(os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(
        os.path.abspath(__file__)))))
