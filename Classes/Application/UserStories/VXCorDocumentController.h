#pragma once

#include <memory>

#include "Classes/Application/UserStories/VXDocumentController.h"

class VXStartWindow;

// This product's document controller: once launched it shows the start view.
class VXCorDocumentController : public VXDocumentController {
public:
    VXCorDocumentController();
    ~VXCorDocumentController() override;

    void applicationDidFinishLaunching() override;
    std::shared_ptr<VXMainModelProtocol> currentMainModel() const override;

    VXStartWindow* startWindow() const { return startWindow_.get(); }

private:
    std::unique_ptr<VXStartWindow> startWindow_;
};
