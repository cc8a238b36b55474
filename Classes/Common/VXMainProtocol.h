#pragma once

#include <memory>

#include "Classes/Common/VXContentProtocol.h"

// The content of a document window (its main view controller), which hosts the preview, the
// panels and the start screens of one document; its view and document come through
// VXContainerProtocol, which the controller also adopts.
class VXMainProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXMainProtocol";
    // The preview controller in the preview container; nothing before the view is configured.
    virtual std::shared_ptr<VXContainerProtocol> previewHandler() const = 0;
};
