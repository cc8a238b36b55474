#!/usr/bin/env python3
"""Writes the editing console's resources: the service settings
(TCPKeyboardPluginConfiguration.plist), the command table (KeyboardPluginCommands.plist) and
the mode table (KeyboardPluginModes.plist). The console-side plug-in must agree with them;
edit this file and run it again rather than the plists.
"""
import os
import plistlib

HERE = os.path.dirname(os.path.abspath(__file__))
RES = os.path.join(HERE, "..", "Resources")

CONFIGURATION = {
    "kServiceType": "_corvanehdr-console._tcp.",
    "kServiceName": "CorvaneHDR",
    "kServiceDomain": "local.",
    "kServicePort": 52918,
    "kLoupedeckLayoutAppName": "CorvaneHDR",
}

# Group "command": one user-interface command per button. Other groups: a dial that repeats a
# command with "param" times the step, or a dial that steps an effect parameter.
COMMANDS = {
    "command": {
        "undo": {"reactionID": "VXUIIdUndo"},
        "redo": {"reactionID": "VXUIIdRedo"},
        "compare": {"reactionID": "VXUIIdToggleCompare"},
        "zoomIn": {"reactionID": "VXUIIdZoomIn"},
        "zoomOut": {"reactionID": "VXUIIdZoomOut"},
        "zoomFit": {"reactionID": "VXUIIdZoomFit"},
        "zoomOriginal": {"reactionID": "VXUIIdZoomOriginalSize"},
        "brush": {"reactionID": "VXUIIdSelectBrush"},
        "erase": {"reactionID": "VXUIIdSelectErase"},
        "clone": {"reactionID": "VXUIIdSelectClone"},
        "crop": {"reactionID": "VXUIIdCrop"},
        "transform": {"reactionID": "VXUIIdSelectTransform"},
        "gradient": {"reactionID": "VXUIIdSelectGradient"},
        "radial": {"reactionID": "VXUIIdSelectRadial"},
        "apply": {"reactionID": "VXUIIdDoneReaction"},
        "cancel": {"reactionID": "VXUIIdEscReaction"},
        "reset": {"reactionID": "VXUIIdResetReaction"},
        "export": {"reactionID": "VXUIIdExportToImage"},
        "fullScreen": {"reactionID": "VXUIIdToggleFullScreen"},
        "maskInvert": {"reactionID": "VXUIIdMaskInvert"},
        "maskShow": {"reactionID": "VXUIIdMaskShow"},
        "cropAspectRatio": {"reactionID": "VXUIIdCropAspectRatio", "parameterType": "NSSize",
                            "param": "{0, 0}"},
        "selectPreset": {"reactionID": "VXUIIdPresetSelect", "parameterType": "NSString"},
        "historyLevel": {"reactionID": "VXUIIdHistorySelectLevel", "parameterType": "NSInteger",
                         "param": 0},
    },
    "brush": {
        "size": {"reactionID": "VXUIIdChangeBrushSize", "param": 1.0},
        "softness": {"reactionID": "VXUIIdChangeBrushSoftnes", "param": 1.0},
        "opacity": {"reactionID": "VXUIIdChangeBrushOpacity", "param": 1.0},
    },
    "crop": {
        "rotate": {"reactionID": "VXUIIdCropRotate", "param": 0.01},
    },
    "adjust": {
        "exposure": {"effectID": "VEXAExposureEffect", "parameterID": "Exposure",
                     "paramCorrectionValue": 1.0},
        "contrast": {"effectID": "VEXAContrastEffect", "parameterID": "Contrast",
                     "paramCorrectionValue": 1.0},
        "saturation": {"effectID": "VEXASaturationEffect", "parameterID": "Saturation",
                       "paramCorrectionValue": 1.0},
        "structure": {"effectID": "VEXAStructureEffect", "parameterID": "Amount",
                      "paramCorrectionValue": 1.0},
    },
}

# Every mode of the application but the unknown one has a console name.
MODES = {
    "VXModeBrush": "brush", "VXModeHand": "hand", "VXModeClone": "clone",
    "VXModeTransform": "transform", "VXModeErase": "erase", "VXModeDenoise": "denoise",
    "VXModeCrop": "crop", "VXModeGradient": "gradient", "VXModeRadial": "radial",
    "VXModeOnboarding": "onboarding", "VXModeLoad": "load", "VXModeHDRMerge": "hdrMerge",
    "VXModeDocumentSwitch": "documentSwitch", "VXModeTransit": "transit",
    "VXModeVingette": "vignette", "VXModeBiColor": "biColor", "VXModeDodgeBurn": "dodgeBurn",
    "VXModeAdjGradient": "adjustableGradient", "VXModePipette": "pipette",
    "VXModeFilterLensCorrection": "lensCorrection", "VXModeFilterTransform": "filterTransform",
    "VXModeSunLightRays": "sunRays",
}

for name, value in (("TCPKeyboardPluginConfiguration", CONFIGURATION),
                    ("KeyboardPluginCommands", COMMANDS), ("KeyboardPluginModes", MODES)):
    with open(os.path.join(RES, name + ".plist"), "wb") as f:
        plistlib.dump(value, f, sort_keys=True)
