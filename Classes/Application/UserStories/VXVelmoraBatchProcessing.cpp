#include "Classes/Application/UserStories/VXVelmoraBatchProcessing.h"

#include <utility>

#include "Platform/VXServices/VXSLogger.h"

VXVelmoraBatchProcessing& VXVelmoraBatchProcessing::sharedBatchProcessing() {
    static VXVelmoraBatchProcessing shared;
    return shared;
}

void VXVelmoraBatchProcessing::showBatchProcessingIfNeededWithCompletionHandler(const Completion& completion) {
    const Window window = sharedBatchProcessing().window_;
    if (window) {
        window(completion);
        return;
    }
    VXSLOG("batch processing is not available in this build; no batch window is shown");
    if (completion) completion();
}

VXVelmoraBatchProcessing::Window VXVelmoraBatchProcessing::setWindow(Window window) {
    return std::exchange(sharedBatchProcessing().window_, std::move(window));
}
