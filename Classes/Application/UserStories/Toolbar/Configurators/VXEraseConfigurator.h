#pragma once

#include "Classes/Application/UserStories/Toolbar/Configurators/VXToolConfigurator.h"

// Prepares the erase tool: a flattened copy of the document becomes the app state's working
// processor, with a history of its own and an empty erase layer, so that nothing reaches the
// document until the user applies. Ends the "Preparing..." sheet the canvas began and releases
// the canvas's hold on the transition.
class VXEraseConfigurator : public VXToolConfigurator {
public:
    using VXToolConfigurator::VXToolConfigurator;
    void configure() { runWhenLoaded(); }
    void obtainImageProcessor() override;

private:
    void installCopy(const std::shared_ptr<VXImageProcessorProtocol>& copy);
    void finish();
};
