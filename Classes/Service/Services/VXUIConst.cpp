/*
 * Supplies the fixed tables that link modes, command marks and key presses. Each function builds
 * its map anew, so a caller that looks things up often should keep the result. The command names
 * come from VXUICommands.def, the same list that defines the marks, so the two cannot drift apart.
 */
#include "Classes/Service/Services/VXUIConst.h"

#include "Classes/Service/Services/VXModes.h"

// A mode absent from this map has no column name, so no rule can be found for it.
std::map<VXMode, std::string> VXUIConst::modeDict() {
    return {
        {VXModeUnknown, "VXModeUnknown"},
        {VXModeBrush, "VXModeBrush"},
        {VXModeHand, "VXModeHand"},
        {VXModeClone, "VXModeClone"},
        {VXModeTransform, "VXModeTransform"},
        {VXModeErase, "VXModeErase"},
        {VXModeDenoise, "VXModeDenoise"},
        {VXModeCrop, "VXModeCrop"},
        {VXModeGradient, "VXModeGradient"},
        {VXModeRadial, "VXModeRadial"},
        {VXModeOnboarding, "VXModeOnboarding"},
        {VXModeLoad, "VXModeLoad"},
        {VXModeHDRMerge, "VXModeHDRMerge"},
        {VXModeDocumentSwitch, "VXModeDocumentSwitch"},
        {VXModeTransit, "VXModeTransit"},
        {VXModeVingette, "VXModeVingette"},
        {VXModeBiColor, "VXModeBiColor"},
        {VXModeDodgeBurn, "VXModeDodgeBurn"},
        {VXModeAdjGradient, "VXModeAdjGradient"},
        {VXModePipette, "VXModePipette"},
        {VXModeFilterLensCorrection, "VXModeFilterLensCorrection"},
        {VXModeFilterTransform, "VXModeFilterTransform"},
        {VXModeSunLightRays, "VXModeSunLightRays"},
    };
}

// The macro turns each entry of the command list into a pair of its mark and its own name as text.
// A command added to the list appears here without further edits.
std::map<VXUIMark, std::string> VXUIConst::uiIdDict() {
    return {
        {VXUIMarkNotFound, "VXUIIdNotFound"},
#define VX_UI_COMMAND(identifier, mark) {identifier, #identifier},
#include "Classes/Service/Services/VXUICommands.def"
#undef VX_UI_COMMAND
    };
}

// Letters are keyed in lower case, and Shift is expressed through the flags. Flags must match
// exactly: '[' with 0x20000 gives VXUIIdBrushSoftDec, while '[' with 0x100000 has no entry.
std::map<uint16_t, std::map<uint64_t, VXUIMark>> VXUIConst::hotKeyDict() {
    // Single bits, so they combine with |: command and shift together are 0x120000, which under
    // 'z' means VXUIIdRedo.
    constexpr uint64_t none = 0, shift = 0x20000, command = 0x100000;
    return {
        {3, {{none, VXUIIdEnterReaction}}},
        {13, {{none, VXUIIdEnterReaction}}},
        {27, {{none, VXUIIdEscReaction}}},
        {'+', {{command, VXUIIdZoomIn}}},
        {'-', {{command, VXUIIdZoomOut}}},
        {'0', {{command, VXUIIdZoomFit}}},
        {'1', {{command, VXUIIdZoomOriginalSize}}},
        {';', {{none, VXUIIdToggleCompare}}},
        {'=', {{command, VXUIIdZoomIn}}},
        {'[', {{none, VXUIIdBrushSizeDec}, {shift, VXUIIdBrushSoftDec}}},
        {'\\', {{none, VXUIIdQuickCompareKeyDown}}},
        {']', {{none, VXUIIdBrushSizeInc}, {shift, VXUIIdBrushSoftInc}}},
        {'b', {{none, VXUIIdSelectBrush}, {command, VXUIIdBatch}}},
        {'d', {{command, VXUIIdSelectDenoise}}},
        {'e', {{command, VXUIIdSelectErase}}},
        {'g', {{none, VXUIIdSelectGradient}}},
        {'i', {{command, VXUIIdMaskInvert}}},
        {'j', {{command, VXUIIdSelectClone}}},
        {'l', {{command, VXUIIdChangeFilterCatalogVisibility}}},
        {'o', {{command, VXUIIdOpenDocument}}},
        {'r', {{none, VXUIIdSelectRadial}}},
        {'t', {{command, VXUIIdSelectTransform}}},
        {'x', {{none, VXUIIdDodgeBurnLightenDarken}}},
        {'z', {{command, VXUIIdUndo}, {command | shift, VXUIIdRedo}}},
        {'{', {{shift, VXUIIdBrushSoftDec}}},
        {'}', {{shift, VXUIIdBrushSoftInc}}},
        {127, {{none, VXUIIdBackspaceReaction}, {command, VXUIIdMaskClear}}},
    };
}
