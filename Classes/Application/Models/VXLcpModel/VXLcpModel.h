#pragma once

#include <memory>

#include "Platform/VXClasses/VXAbstractModel.h"

class VXImageProcessorProtocol;

// Whether a lens profile matching the picture's camera and lens was found, as the debug panel
// shows it. Holds the document's processor; a processor without a picture finds none.
class VXLcpModel : public VXAbstractModel {
public:
    static std::shared_ptr<VXLcpModel> initWithProcessor(std::shared_ptr<VXImageProcessorProtocol> processor);

    const std::shared_ptr<VXImageProcessorProtocol>& processor() const { return processor_; }
    bool lcpAvailable() const;

private:
    std::shared_ptr<VXImageProcessorProtocol> processor_;
};
