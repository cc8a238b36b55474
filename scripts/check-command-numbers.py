#!/usr/bin/env python3
"""Fails when the application names a command mark, a mode or a menu tag by its number where the
code compares, switches on, passes, sets or lists one: every such place takes the name from the
one list (Classes/Service/Services/VXUICommands.def for the marks, VXMenuTags.def for the menu
tags, VXModes.h for the modes), so a number cannot drift from the command, item or mode it
meant. A menu tag is any number given to itemWithTag, setTag and their kin or compared with a
tag(); a mark any number given to a mark lookup or compared with a mark; a mode a number
compared with a variable that holds one (declared VXMode, or set from currentMode(), toMode() or
fromMode()) or listed for oneOf, modeIn or isMode; a case label is refused in a switch over a
tag, a mark or a mode. The tables' own tests pin the numbers: they read them through the lookups
this check does not look at (identifierForMark, modeDict, modeArray of a raw array), and the two
that list them (TABLE_TESTS) are left out. Comments do not count.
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
NUMBER = r"-?\d+\b"
COMPARE = r"\s*(?:[!=<>]=|<|>)\s*"
PATTERNS = [
    re.compile(r"\bcase\s+" + MARK + r"\s*:"),
    re.compile(r"\b(?:reactionMark|forceReactionMark|reactionWithMark|enabled|hidden|hiddenMark|enabledMark|"
               r"changeModeMark)\(\s*" + NUMBER),
    re.compile(r"\bmark" + COMPARE + NUMBER),
    re.compile(r"\b[a-zA-Z]*Mark[A-Za-z]*\(\s*" + NUMBER),
    # Menu tags.
    re.compile(r"\b(?:itemWithTag|indexOfItemWithTag|submenuWithTag|menuWithTag|openedMenu|setTag)\(\s*" + NUMBER),
    re.compile(r"\btag\(\)" + COMPARE + NUMBER),
    re.compile(r"\btags?\s*(?::|=|\[\]\s*=)\s*\{\s*" + NUMBER),
    re.compile(r"\b(?:setProperty|actionOf)\([^;]*\"tag\"\s*,\s*(?:\"\d|" + NUMBER + r")"),
    re.compile(r"\bproperty\(\s*\"tag\"\s*\)\.\w+\(\)\s*(?:[!=]=\s*|,\s*)" + NUMBER),
    # Modes.
    re.compile(r"\b(?:oneOf|modeIn|isMode)\((?:[^(){};]|\([^()]*\))*,\s*\{\s*" + NUMBER),
    re.compile(r"(?:\b(?:VXUIMark|VXMode)\s+\w+|\b(?:mode|mark)s?)\s*:\s*\{\s*" + NUMBER),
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
         os.path.join("Classes", "Service", "Services", "VXUICommands.def"),
         os.path.join("Classes", "Service", "Services", "VXMenuTags.def")}
# The tests of the tables themselves, which pin every number of the lists.
TABLE_TESTS = {os.path.join("Classes", "tests", "Services", "UIRulesTest.cpp"),
               os.path.join("Classes", "tests", "Services", "ModeMachineTest.cpp")}
# A variable that holds a mode, and the condition of a switch over a tag, a mark or a mode.
MODE_VARIABLE = re.compile(r"\bVXMode\s+(\w+)\s*[=;,)]|\b(\w+)\s*=\s*[^;=]*\b(?:currentMode|toMode|fromMode)\(\)\s*;")
SWITCH_OVER = re.compile(r"\btag\(\)|\bmark\b|Mark\b|\bmode\b|Mode\(\)")
NUMBER_CASE = re.compile(r"\bcase\s+" + NUMBER + r"\s*:")


def closing(text, at, opening, close):
    """The index just past the bracket that closes the one at text[at]."""
    depth = 0
    for i in range(at, len(text)):
        if text[i] == opening:
            depth += 1
        elif text[i] == close:
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


def numbered_cases(text):
    """Line numbers of numeric case labels in switches over a tag, a mark or a mode."""
    found = set()
    for match in re.finditer(r"\bswitch\s*\(", text):
        start = match.end() - 1
        end = closing(text, start, "(", ")")
        if not SWITCH_OVER.search(text[start:end]):
            continue
        body = text.find("{", end)
        if body < 0:
            continue
        for case in NUMBER_CASE.finditer(text, body, closing(text, body, "{", "}")):
            found.add(text.count("\n", 0, case.start()) + 1)
    return found


def mode_comparisons(text):
    """Line numbers where a variable that holds a mode is compared with a number."""
    names = {a or b for a, b in MODE_VARIABLE.findall(text)}
    if not names:
        return set()
    compared = re.compile(r"(?<![.>\w])(?:" + "|".join(sorted(names)) + r")" + COMPARE + NUMBER)
    return {text.count("\n", 0, m.start()) + 1 for m in compared.finditer(text)}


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
                if rel in HOMES or rel in TABLE_TESTS:
                    continue
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = without_comments(f.read())
                lines = text.split("\n")
                flagged = numbered_cases(text) | mode_comparisons(text)
                for number, line in enumerate(lines, 1):
                    if number in flagged or any(p.search(line) for p in PATTERNS):
                        bad.append(f"{rel}:{number}: {line.strip()}")
    for line in bad:
        print(f"command numbers: {line}: name the command, tag or mode from VXUICommands.def, VXMenuTags.def or VXModes.h",
              file=sys.stderr)
    if not bad:
        print("command numbers: ok")
    return int(bool(bad))


def self_test():
    planted = ["case 134: return 1;", "reaction->reactionMark(208);", "if (item->tag() == 162) {}",
               "constexpr VXUIMark kZoom = 119;", "state->transitStart(2);", "isCurrentMode({1001, 1002});",
               "if (state->currentMode() == 99) {}", "static const VXModes s{2, 1, 9};",
               "constexpr VXMode kHand = 2;", "VXMode modeForEffect() const override { return 1003; }",
               "rules.enabled(115, mode);", "reaction->reactionMark(-1);", "validator->titleMark(134);", "if (mark == 187) {}",
               "if (auto item = menu.itemWithTag(910)) {}", "item->setTag(211);", "file->indexOfItemWithTag(208);",
               "if (item->tag() > 709) {}", "for (int64_t tag : {210, 211}) {}", "std::vector<int64_t> tags = {1301, 50};",
               "button->setProperty(\"tag\", 7);", "EXPECT_EQ(a->property(\"tag\").toLongLong(), 805);",
               "actionOf(menu, \"tag\", \"211\");", "if (oneOf(m, {99, 100, 200})) {}",
               "for (VXUIMark m : {175, 176}) {}", "for (uint64_t mode : {1, 2, 100}) {}",
               "switch (item.tag()) {\n    case 1201: break;\n}",
               "switch (currentMode()) {\n    case VXModeHand: break;\n    case 1: return true;\n}",
               "const VXMode target = state->toMode();\nif (target == 1002) {}",
               "const uint64_t m = appState_->currentMode();\nreturn m >= 3 && m <= 7;"]
    clean = ["case VXUIIdUndo: return 1;  // case 134: in a comment", "reaction->reactionMark(VXUIIdCropLeft);",
             "state->transitStart(VXModeHand);", "static const VXModes s{VXModeHand, VXModeBrush};",
             "layer->setTextureScaleMode(1);", "percent == 100;", "/* case 135: */",
             "if (auto item = menu.itemWithTag(VXMenuTagLensCorrection)) item->setTag(tag);",
             "for (int64_t tag : {VXMenuTagOpenIn, VXMenuTagShare}) {}", "canvas->zoomToPercentage(200);",
             "switch (orientation) {\n    case 2: break;\n}", "switch (type) {\n    case 0: break;\n}",
             "int mode = view->mode();\nif (mode == 1) {}", "const VXMode target = state->toMode();\nif (target == VXModeCrop) {}"]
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
