#!/usr/bin/env python3
"""Writes Resources/vxuiC18.plist, the per-mode rules of the user-interface commands.

The rules are authored here; edit this file and run it again rather than the plist.
A rule is written only where it differs from the default (visible, enabled, mode kept).
"""
import os
import plistlib
import re

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "Resources", "vxuiC18.plist")

# The commands' one list: VX_UI_COMMAND(identifier, mark) per line.
COMMANDS = os.path.join(HERE, "..", "Classes", "Service", "Services", "VXUICommands.def")
MARKS = {}
with open(COMMANDS) as f:
    for mark_name, mark in re.findall(r"^VX_UI_COMMAND\((VXUIId\w+), (\d+)\)$", f.read(), re.M):
        MARKS[int(mark)] = mark_name
MARK = {name: mark for mark, name in MARKS.items()}

# The modes' one list: "VXModeName = number," per line of the enum.
MODES = os.path.join(HERE, "..", "Classes", "Service", "Services", "VXModes.h")
with open(MODES) as f:
    ALL_MODES = re.findall(r"^\s*(VXMode\w+) = \d+,$", f.read(), re.M)

# Application-level commands that need no image.
APP = {MARK[n] for n in ("VXUIIdPresetsFolder", "VXUIIdWorkspacesFolder", "VXUIIdToggleFullScreen",
                         "VXUIIdWindowOrderFront")}
OPEN, BATCH, SHARE = MARK["VXUIIdOpenDocument"], MARK["VXUIIdBatch"], MARK["VXUIIdShare"]
CREATE_HDR, CANCEL_HDR = MARK["VXUIIdCreateHDR"], MARK["VXUIIdCancelHDR"]
ENTER, ESCAPE = MARK["VXUIIdEnterReaction"], MARK["VXUIIdEscReaction"]
TOOL_SELECTIONS = {MARK[n] for n in ("VXUIIdSelectClone", "VXUIIdSelectTransform", "VXUIIdSelectErase",
                                     "VXUIIdSelectDenoise", "VXUIIdSelectGradient", "VXUIIdSelectRadial",
                                     "VXUIIdSelectBrush", "VXUIIdCrop")}
FILTER_TOOL_MODES = ["VXModeVingette", "VXModeBiColor", "VXModeDodgeBurn", "VXModeAdjGradient", "VXModePipette",
                     "VXModeFilterLensCorrection", "VXModeFilterTransform", "VXModeSunLightRays"]

rules = {}


def rule(mark, mode_name, **flags):
    rules.setdefault(MARKS[mark], {}).setdefault(mode_name, {}).update(flags)


# Without an edited image (start screen, onboarding, loading, the merge dialog) no editing
# command runs; opening, batch and the merge dialog's own commands stay where they belong.
# Batch processing needs no image, so the start screen's loading mode keeps it too.
no_image = {
    "VXModeUnknown": APP | {OPEN, BATCH},
    "VXModeOnboarding": APP,
    "VXModeLoad": APP | {BATCH},
    "VXModeHDRMerge": APP | {CREATE_HDR, CANCEL_HDR, ENTER, ESCAPE},
}
for mode, allowed in no_image.items():
    for mark in MARKS:
        if mark not in allowed:
            rule(mark, mode, **{"2.disable": True})

# The merge dialog's commands act only in the merge dialog.
for mark in (CREATE_HDR, CANCEL_HDR):
    for name in ALL_MODES:
        if name != "VXModeHDRMerge":
            rule(mark, name, **{"2.disable": True})

# Sharing goes with export: brush and hand only.
for name in ALL_MODES:
    if name not in ("VXModeBrush", "VXModeHand"):
        rule(SHARE, name, **{"2.disable": True})

# Leaving a filter tool for another tool or document first ends the filter tool.
for mode in FILTER_TOOL_MODES:
    for mark in sorted(TOOL_SELECTIONS | {OPEN}):
        rule(mark, mode, **{"3.changeMode": True})

with open(OUT, "wb") as f:
    plistlib.dump(rules, f, sort_keys=True)
print("wrote", os.path.normpath(OUT), "with", len(rules), "commands")
