/*
 * Works out a menu element's title from its mark and the current state of the document, its undo
 * history or the layer handed in. Titles that need the document come back as nothing without one,
 * while the fixed ones need neither document nor object. Only the undo and redo titles that carry
 * an action name pass through localization here.
 */
#include "Classes/Application/Document/VXUIValidator/VXUIValidatorTitle.h"

#include "Classes/Common/VXUIValidatorMainModelProtocol.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

namespace {
// Verb and action name are looked up separately and joined by one space, so "Undo" and "Crop" give
// "Undo Crop" where neither is translated.
std::string composed(const char* verb, const std::optional<std::string>& actionName) {
    return VXSLocalization::localizedStringForKey(verb) + " " +
           VXSLocalization::localizedStringForKey(actionName.value_or(""));
}
}  // namespace

std::optional<std::string> VXUIValidatorTitle::titleMark(int64_t mark, uint64_t,
                                                         const std::shared_ptr<VXUIValidatorMainModelProtocol>& doc,
                                                         const ns::Value& object) {
    // Null without a document, so undo and redo fall back to the bare verb.
    const std::shared_ptr<VXHistoryManagerProtocol> history = doc ? doc->historyManager() : nullptr;
    switch (mark) {
        case VXUIIdUndo:
            if (history && history->canUndo()) return composed("Undo", history->undoActionName());
            return "Undo";
        case VXUIIdRedo:
            if (history && history->canRedo()) return composed("Redo", history->redoActionName());
            return "Redo";
        case VXUIIdChangeFilterCatalogVisibility:
            if (!doc) return std::nullopt;
            return std::string(doc->isFilterCatalogVisible() ? "Hide" : "Show") + " Filters Catalog";
        case VXUIIdMaskEnable: {
            // The mask state is read from the layer in the object, not from the document; an
            // object without a layer gives "Enable".
            auto layer = object.objectAs<VXIPLayer>();
            return std::string(layer && layer->maskEnabled() ? "Disable" : "Enable");
        }
        case VXUIIdMaskShow:
            if (!doc) return std::nullopt;
            return std::string(doc->showMask() ? "Hide Mask" : "Show Mask");
        case VXUIIdMaskCreateLuminosity: return "Create Luminosity Mask";
        case VXUIIdMaskClear: return "Clear";
        case VXUIIdMaskInvert: return "Invert";
        case VXUIIdMaskFill: return "Fill";
        case VXUIIdMaskCopy: return "Copy";
        case VXUIIdMaskPaste: return "Paste";
        case VXUIIdMaskDelete: return "Delete";
        case VXUIIdPenAdjustRadius: return "Radius";
        case VXUIIdPenAdjustOpacity: return "Opacity";
        case VXUIIdToggleFullScreen: return "Toggle Full Screen";
        case VXUIIdToggleFullScreenPreview: return "Toggle Full Screen Preview";
        default: return std::nullopt;
    }
}
