#pragma once

#include <QPointer>
#include <memory>

#include "Classes/Common/VXContentProtocol.h"
#include "Platform/AppKit/Qt/Document.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/VXObject.h"

class QObject;
class VXContainer;
class VXStartView;
class VXWindow;
class VXWindowController;

// Told when the controller's window closes.
class VXWindowControllerDelegate {
public:
    virtual ~VXWindowControllerDelegate() = default;
    virtual void windowWillClose(VXWindowController* /*controller*/) {}
};

// The controller of the one main window that shows every document: the top bar in its
// container above, the document's main view controller below (the start view while no document
// is shown). Its window keeps its frame through a params syncer. Main thread only.
class VXWindowController : public ns::WindowController, public virtual VXObject {
public:
    VXWindowController();
    ~VXWindowController() override;

    VXStartView* startView() const { return startView_; }
    VXWindow* vxWindow();
    VXContainer* topbarContainer() const { return topbarContainer_; }
    VXContainer* contentContainer() const { return contentContainer_; }

    std::shared_ptr<VXMainModelProtocol> mainModel() const { return mainModel_.lock(); }
    // Hands the document to the top bar (made on first use), the content and the window.
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model);
    void setDocument(const std::shared_ptr<ns::Document>& document) override;

    const std::shared_ptr<VXContainerProtocol>& topbarController() const { return topbarController_; }
    const std::shared_ptr<VXContainerProtocol>& contentViewController() const { return contentViewController_; }
    void setContentViewController(const std::shared_ptr<VXContainerProtocol>& controller);

    // Puts the document's own main view controller in; NO waits 0.2 s, and a newer request
    // replaces a pending one.
    void updateContentControllerImmediately(bool immediately);
    void doUpdateContentController();

    VXWindowControllerDelegate* delegate() const { return delegate_; }
    // Not owned.
    void setDelegate(VXWindowControllerDelegate* delegate) { delegate_ = delegate; }

    // Window events, as the window system tells them.
    void windowDidBecomeMain();
    void windowWillClose();
    // Every popover of the application closes.
    void windowWillMiniaturize();
    void popoverDidShow(const ns::Notification& notification);
    void popoverDidClose(const ns::Notification& notification);

    // The window's minimum size; it opens at 1.2 times it the first time.
    static constexpr int kMinimumWidth = 800;
    static constexpr int kMinimumHeight = 533;
    // Plug-in mode leaves room for Apply and Cancel in the top bar.
    static constexpr int kPluginModeExtraWidth = 100;
    static constexpr int kTopbarHeight = 38;
    static constexpr double kContentUpdateDelay = 0.2;

protected:
    void loadWindow() override;
    // The rest of the set-up once the window exists (the interface file's wake-up).
    virtual void awakeFromNib();

private:
    void showContent();

    std::weak_ptr<VXMainModelProtocol> mainModel_;
    VXWindowControllerDelegate* delegate_ = nullptr;
    QPointer<VXContainer> topbarContainer_;
    QPointer<VXContainer> contentContainer_;
    QPointer<VXStartView> startView_;
    // The start screen's controller (from the injector), kept while its view is shown.
    std::shared_ptr<VXObject> startScreen_;
    std::shared_ptr<VXContainerProtocol> topbarController_;
    std::shared_ptr<VXContainerProtocol> contentViewController_;
    QPointer<QObject> eventTap_;
    ns::Observation popoverDidShow_;
    ns::Observation popoverDidClose_;
};
