#pragma once

#include <functional>

#include "Classes/Application/UserStories/Toolbar/Configurators/VXToolConfigurator.h"

class VXCloneAndStampProcessorProtocol;

// Prepares the clone-and-stamp tool: a history of the mode's own (made the document's alternate
// one) and a clone-and-stamp processor over the document's current picture, handed to the
// completion. Shows and ends the "Preparing..." sheet; the completion's caller releases its hold.
class VXCloneConfigurator : public VXToolConfigurator {
public:
    // Receives the prepared processor; none when the document's processor could not make one.
    using Completion = std::function<void(const std::shared_ptr<VXCloneAndStampProcessorProtocol>&)>;

    using VXToolConfigurator::VXToolConfigurator;
    void configure(Completion completion);
    void obtainImageProcessor() override;

private:
    Completion completionHandler_;
};
