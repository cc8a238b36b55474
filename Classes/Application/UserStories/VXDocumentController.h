#pragma once

#include <memory>
#include <string>
#include <vector>

#include <functional>
#include <optional>

#include "Classes/Common/VXCurrentMainModelProtocol.h"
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
                             public VXCurrentMainModelProtocol,
                             public virtual VXObject,
                             public std::enable_shared_from_this<VXDocumentController> {
public:
    VXDocumentController();
    ~VXDocumentController() override;

    void applicationWillFinishLaunching() override;
    void applicationDidFinishLaunching() override;
    void applicationOpenFiles(const std::vector<std::string>& paths) override;
    ns::TerminateReply applicationShouldTerminate() override;
    void applicationWillTerminate() override;
    bool applicationShouldTerminateAfterLastWindowClosed() override;

    // Notifications show while the application is in front; what the user does with them goes to
    // the push-notification service.
    bool userNotificationCenterShouldPresentNotification(const std::string&) const { return true; }
    void userNotificationCenterDidActivateNotification(const std::string& identifier);
    void userNotificationCenterDidDeliverNotification(const std::string& identifier);
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::string& token);

    // The quit request of another process (SIGTERM, SIGINT): no question; each edited document
    // is first written as a copy into `unsavedChangesFolder` (its name and the time).
    void handleQuitEvent();
    static std::string unsavedChangesFolder();
    // Writes those copies, then `then` runs: once all are written or failed, or after
    // kKeepUnsavedChangesLimit seconds.
    void keepUnsavedChanges(std::function<void()> then);
    static constexpr double kKeepUnsavedChangesLimit = 20;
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

    // The open documents are the base document controller's list, in the order they were opened.
    std::shared_ptr<VXMainModelProtocol> currentMainModel() const override;
    // A mode transition of a document started or ended, or a document window became main: the
    // console bridge hears the current mode (there is no bridge while the console service is off).
    void modeDidChange();
    // The Open command: the open panel, then the chosen files go the way of any opened files.
    virtual void openDocument(const void* sender);
    // With a sender, the open panel; with none, an empty document window.
    void openDocument(const void* sender, bool moveTabToNewWindow);
    // The chosen files, or nothing when the panel is cancelled.
    virtual std::optional<std::vector<ns::URL>> URLsFromRunningOpenPanel();
    // The extensions the open panel offers: every declared type's, in declaration order, without
    // the preset pack's.
    static std::vector<std::string> openPanelFileTypes();
    static constexpr const char* kOpenDocumentDirURLKey = "VXOpenDocumentDirURL";

    // The enabled state of the menu items this controller answers for; the quit item's title
    // gets the process name.
    virtual bool validateMenuItem(ns::MenuItem& item);
    // The current document's file (or its original image) in the desktop's file manager.
    void showInFinder(const void* sender);
    // The previous-version import with its open panel: preset files and folders, or a pack.
    void importPresetsMenuItemClicked(bool pack);
    std::optional<std::string> showInFinderFilePath() const;
    // The batch window; once it has closed with no document open, an empty window follows.
    virtual void showBatchProcessing();
    void setupAppliedPresetIfExists();
    static constexpr double kAfterBatchDelay = 0.1;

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
    // An empty document (made through the injector); in plug-in mode the first one takes the
    // host's smart-object document, with the host's image in place of its original.
    virtual std::shared_ptr<ns::Document> makeUntitledDocumentOfType(const std::string& typeName);
    // The document for a file: the one open document while it has no image yet, or a new one. An
    // image file becomes its URL; a package is read as a folder, and failing that as a zip
    // archive of one. The file becomes a recent document.
    virtual std::shared_ptr<ns::Document> makeDocumentWithContentsOfURL(const ns::URL& url, const std::string& typeName);
    // Unpacks the zipped package into the temporary folder and reads it into the document; false
    // (the document left as it was) when it cannot be unpacked or read.
    bool readDocument(const std::shared_ptr<ns::Document>& document, const ns::URL& fromZippedDocumentAtURL);
    using OpenCompletion = std::function<void(const std::shared_ptr<ns::Document>& document, bool alreadyOpen,
                                              const std::optional<std::string>& error)>;
    // In plug-in mode only the first call opens; later calls return without calling back.
    virtual void openDocumentWithContentsOfURL(const ns::URL& url, bool display, const OpenCompletion& completion);
    const std::vector<ns::URL>& recentDocumentURLs() const { return recentDocumentURLs_; }
    void noteNewRecentDocumentURL(const ns::URL& url);

    // The files the system asked to open, until documents take them.
    const std::vector<std::string>& pendingFiles() const { return pendingFiles_; }

    // ---- unsaved changes ----
    // An edited document asks first: "Save" saves (`then` hears true once it is written),
    // "Don't Save" lets it go (true), "Cancel" keeps it (false). A document without changes
    // hears true at once. Unattended runs take "Don't Save".
    void reviewUnsavedChanges(const std::shared_ptr<ns::Document>& document, std::function<void(bool mayClose)> then);
    // The File menu's Close: the document goes after the review, and the window shows the start
    // screen; in plug-in mode the edit ends unapplied and the application quits.
    void closeDocument(const std::shared_ptr<ns::Document>& document);

    // The delay between a quit request and the termination it leads to.
    static constexpr double kQuitEventDelay = 0.5;

protected:
    // Opens an untitled document: made, listed, given its window.
    std::shared_ptr<ns::Document> openUntitledDocument(bool display);

    bool isOpenByDrag_ = false;
    bool pluginDocumentOpened_ = false;
    // The review before quitting has been answered: the next termination goes ahead.
    bool changesReviewed_ = false;
    bool reviewing_ = false;
    // A quit request of another process came: the end asks nothing.
    bool quitRequested_ = false;
    std::weak_ptr<ns::MenuItem> checkForUpdatesMenuItem_;
    std::vector<std::string> pendingFiles_;
    std::vector<ns::URL> recentDocumentURLs_;
};
