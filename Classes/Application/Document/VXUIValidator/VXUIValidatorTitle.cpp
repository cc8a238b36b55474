#include "Classes/Application/Document/VXUIValidator/VXUIValidatorTitle.h"

#include "Classes/Common/VXUIValidatorMainModelProtocol.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

namespace {
std::string composed(const char* verb, const std::optional<std::string>& actionName) {
    return VXSLocalization::localizedStringForKey(verb) + " " +
           VXSLocalization::localizedStringForKey(actionName.value_or(""));
}
}  // namespace

std::optional<std::string> VXUIValidatorTitle::titleMark(int64_t mark, uint64_t,
                                                         const std::shared_ptr<VXUIValidatorMainModelProtocol>& doc,
                                                         const ns::Value& object) {
    const std::shared_ptr<VXHistoryManagerProtocol> history = doc ? doc->historyManager() : nullptr;
    switch (mark) {
        case 134:
            if (history && history->canUndo()) return composed("Undo", history->undoActionName());
            return "Undo";
        case 135:
            if (history && history->canRedo()) return composed("Redo", history->redoActionName());
            return "Redo";
        case 152:
            if (!doc) return std::nullopt;
            return std::string(doc->isFilterCatalogVisible() ? "Hide" : "Show") + " Filters Catalog";
        case 164: {
            auto layer = object.objectAs<VXIPLayer>();
            return std::string(layer && layer->maskEnabled() ? "Disable" : "Enable");
        }
        case 165:
            if (!doc) return std::nullopt;
            return std::string(doc->showMask() ? "Hide Mask" : "Show Mask");
        case 166: return "Create Luminosity Mask";
        case 167: return "Clear";
        case 168: return "Invert";
        case 169: return "Fill";
        case 170: return "Copy";
        case 171: return "Paste";
        case 172: return "Delete";
        case 190: return "Radius";
        case 191: return "Opacity";
        case 206: return "Toggle Full Screen";
        case 207: return "Toggle Full Screen Preview";
        default: return std::nullopt;
    }
}
