#pragma once

#include <QPointer>
#include <memory>

#include "Classes/Application/Document/VXDocumentViews.h"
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
// is shown). Its window keeps its frame through a params syncer. It answers what the documents
// ask of their views (UserStories/VXWindowController+DocumentViews.cpp). Main thread only.
class VXWindowController : public ns::WindowController, public virtual VXObject, public VXDocumentViews {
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

    // ---- what the documents ask of their views ----
    void beginProgress(QWidget* window, const std::string& title, bool animated) override;
    void setProgressTitle(QWidget* window, const std::string& title) override;
    void endProgress(QWidget* window, bool animated) override;
    bool isProgressActive(QWidget* window) override;
    void switchFitScreen(QWidget* window) override;
    void documentModeDidChange() override;
    void showOpenDocument() override;
    void showBatchProcessing() override;
    bool isBatchProcessingAvailable() override;
    PathsSorter pathsSorter() override;
    void openHDRMerge(const VXHDRMergeRequest& request) override;
    std::shared_ptr<VXLayerMenuController> makeLayerMenuController(const VXEditorContext& editor) override;
    std::shared_ptr<VXMainMenuLayerMenuProtocol> mainMenuSideOf(
        const std::shared_ptr<VXLayerMenuController>& controller) override;
    std::shared_ptr<VXColorSelectionMenuDelegate> backgroundMenuDelegate() override;
    void dropLayerMenuLinks() override;
    void createPreset(const std::shared_ptr<VXIPLayer>& layer,
                      const std::shared_ptr<VXImageProcessorProtocol>& processor) override;
    void installPresetLayers(const std::shared_ptr<VXPreset>& preset,
                             const std::shared_ptr<VXImageProcessorProtocol>& processor) override;
    void showDebugWindowWhenAsked(const std::shared_ptr<VXMainModelProtocol>& model) override;
    std::shared_ptr<VXSPluginsInstallWindow> makePluginsInstallWindow(const std::string& productName,
                                                                      const std::string& applicationName,
                                                                      const std::string& applicationUUID) override;
    std::shared_ptr<VXExportDocumentAccessoryController> addSaveAccessory(
        const std::shared_ptr<VXMainModelProtocol>& model, ns::SavePanel& panel) override;
    std::function<ExportChoices()> addExportOptions(const std::shared_ptr<ns::SavePanel>& panel,
                                                    const imageio::Dictionary& properties, int64_t width,
                                                    int64_t height) override;
    ImageWriter exportedImageWriter() override;
    Rasterizer printRasterizer() override;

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
