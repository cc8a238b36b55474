#pragma once

#include <memory>

#include "Classes/Application/UserStories/VXDocumentController.h"

class QWidget;

// This product's document controller: once launched it shows the main window with its start view.
class VXCorDocumentController : public VXDocumentController {
public:
    VXCorDocumentController();
    ~VXCorDocumentController() override;

    void applicationDidFinishLaunching() override;
    std::shared_ptr<VXMainModelProtocol> currentMainModel() const override;

    // The shared main window while it shows the start view; nothing once it was dropped.
    QWidget* startWindow() const;
};
