#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Classes/Common/VXContentProtocol.h"
#include "Classes/Common/VXMainModelProtocol.h"

// Which bar belongs to which mode. Bars and builders are made by class name, so a mode whose
// class is not in this build simply has no bar.
class VXOptionControllersFactory {
public:
    // The bar's class for the plain bars, the builder's class for the builder-made ones.
    struct Row {
        uint64_t mode;
        const char* className;
        bool builder;
    };
    static const Row* rowForMode(uint64_t mode);

    // A new bar for the mode with the document, or none.
    std::shared_ptr<VXContainerProtocol> optionControllerForMode(uint64_t mode,
                                                                 const std::shared_ptr<VXMainModelProtocol>& mainModel) const;
    // A new plain bar for the mode, not yet given a document; none for the builder modes.
    std::shared_ptr<VXObject> controllerWithoutViewModel(uint64_t mode) const;
};
