#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "Classes/Application/UserStories/VXDebugWindow/VXVelDebugViewController.h"

class VXMainModelProtocol;

// The developer window over the preview tuning of one document at a time, the one last shown.
// One for the application, made on first use; it holds its document weakly. Main thread only.
class VXVelDebugWindowController {
public:
    static VXVelDebugWindowController& sharedInstance();
    // Shows that document's tuning and brings the window to the front.
    static void showDebugWindowWithMainModel(const std::shared_ptr<VXMainModelProtocol>& model);

    std::shared_ptr<VXMainModelProtocol> mainModel() const { return mainModel_.lock(); }
    // A different document gets a new view model over its app state's tuning model.
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model);
    VXVelDebugViewController& debugViewController();
    QWidget* window();

    VXVelDebugWindowController();
    ~VXVelDebugWindowController();
    VXVelDebugWindowController(const VXVelDebugWindowController&) = delete;
    VXVelDebugWindowController& operator=(const VXVelDebugWindowController&) = delete;

private:
    void windowDidLoad();
    void giveViewModel();

    std::weak_ptr<VXMainModelProtocol> mainModel_;
    std::unique_ptr<VXVelDebugViewController> debugViewController_;
    QPointer<QWidget> window_;
};
