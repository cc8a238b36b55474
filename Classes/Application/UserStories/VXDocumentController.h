#pragma once

#include <memory>
#include <string>
#include <vector>

#include <functional>
#include <optional>

#include "Classes/Common/VXMainModelProtocol.h"
#include "Platform/Foundation/URL.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/AppKit/Qt/Document.h"
#include "Platform/VXClasses/VXObject.h"

// The application's delegate and the keeper of its documents: the launch steps, plug-in mode
// and its host, the clearing of the shared history, the quit request of another process and the
// answer to termination. Main thread only.
class VXDocumentController : public ns::ApplicationDelegate,
                             public ns::DocumentController,
                             public virtual VXObject,
                             public std::enable_shared_from_this<VXDocumentController> {
public:
    VXDocumentController();
    ~VXDocumentController() override;

    void applicationWillFinishLaunching() override;
    void applicationDidFinishLaunching() override;
    void applicationOpenFiles(const std::vector<std::string>& paths) override;
    ns::TerminateReply applicationShouldTerminate() override;
    bool applicationShouldTerminateAfterLastWindowClosed() override;

    // Notifications show while the application is in front; what the user does with them goes to
    // the push-notification service.
    bool userNotificationCenterShouldPresentNotification(const std::string&) const { return true; }
    void userNotificationCenterDidActivateNotification(const std::string& identifier);
    void userNotificationCenterDidDeliverNotification(const std::string& identifier);
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::string& token);

    // The quit request of another process (SIGTERM, SIGINT).
    void handleQuitEvent();
    void quit(const void* sender);
    void clearHistoryIfCan();

    // The launch-mode label and statistics code of a host.
    static std::string launchModeLabel(int64_t owner);
    static int64_t statisticsCode(int64_t owner);

    bool isOpenByDrag() const { return isOpenByDrag_; }
    bool pluginDocumentOpened() const { return pluginDocumentOpened_; }
    // The main menu's check-for-updates item, and the menu that shows it.
    void setCheckForUpdatesMenuItem(const std::shared_ptr<ns::MenuItem>& item) { checkForUpdatesMenuItem_ = item; }
    std::shared_ptr<ns::MenuItem> checkForUpdatesMenuItem() const { return checkForUpdatesMenuItem_.lock(); }

    // The open documents are the platform controller's list, in the order they were opened.
    virtual std::shared_ptr<VXMainModelProtocol> currentMainModel() const;
    // A mode transition of a document started or ended, or a document window became main: the
    // console bridge hears the current mode (there is no bridge while the console service is off).
    void modeDidChange();
    // The open panel; it comes with the opening of files, and until then says so.
    virtual void openDocument(const void* sender);
    // The batch window; it comes with batch processing, and until then says so.
    virtual void showBatchProcessing();

    // ---- opening ----
    // The type name of image files among the declared document types.
    static constexpr const char* kImageType = "ImageType";
    // The type identifier of the document package.
    static constexpr const char* kDocumentType = "com.quarnel.corvanehdr.vxcor2";
    void openDocumentsWithContentsOfURLs(const std::vector<ns::URL>& urls) { openDocumentsWithContentsOfURLs(urls, true); }
    void openDocumentsWithContentsOfURLs(const std::vector<ns::URL>& urls, bool moveTabToNewWindow) {
        handleOpenDocumentsWithContentOfUrls(urls, moveTabToNewWindow);
    }
    // The product controller collects what arrives; this class has no road of its own.
    virtual void handleOpenDocumentsWithContentOfUrls(const std::vector<ns::URL>& urls, bool moveTabToNewWindow);
    // An empty document window: in plug-in mode the last open document, otherwise a new
    // document (made through the injector) that goes to the start screen unless it onboards.
    virtual std::shared_ptr<ns::Document> openUntitledDocumentAndDisplay(bool display);
    // The document for an image file: the one open document while it has no image yet, or a new
    // one; the file becomes its URL and a recent document.
    virtual std::shared_ptr<ns::Document> makeDocumentWithContentsOfURL(const ns::URL& url, const std::string& typeName);
    using OpenCompletion = std::function<void(const std::shared_ptr<ns::Document>& document, bool alreadyOpen,
                                              const std::optional<std::string>& error)>;
    // In plug-in mode only the first call opens; later calls return without calling back.
    virtual void openDocumentWithContentsOfURL(const ns::URL& url, bool display, const OpenCompletion& completion);
    const std::vector<ns::URL>& recentDocumentURLs() const { return recentDocumentURLs_; }
    void noteNewRecentDocumentURL(const ns::URL& url);

    // The files the system asked to open, until documents take them.
    const std::vector<std::string>& pendingFiles() const { return pendingFiles_; }

    // The delay between a quit request and the termination it leads to.
    static constexpr double kQuitEventDelay = 0.5;

protected:
    bool isOpenByDrag_ = false;
    bool pluginDocumentOpened_ = false;
    std::weak_ptr<ns::MenuItem> checkForUpdatesMenuItem_;
    std::vector<std::string> pendingFiles_;
    std::vector<ns::URL> recentDocumentURLs_;
};
