#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Classes/Application/UserStories/VXDocumentController.h"
#include "Platform/Foundation/NotificationCenter.h"

class QWidget;
class VXHDRMergeViewController;
class VXHDRSettingsProtocol;

// This product's document controller: once launched it shows the main window with its start
// view. It collects the files that arrive within half a second of each other into one set, opens
// a document package among them, or checks the set and drives the merge dialog (VXModeHDRMerge) of the
// current document; Create opens the merge document. Main thread only.
class VXCorDocumentController : public VXDocumentController {
public:
    VXCorDocumentController();
    ~VXCorDocumentController() override;

    void applicationDidFinishLaunching() override;
    std::shared_ptr<VXMainModelProtocol> currentMainModel() const override;

    // The shared main window while it shows the start view; nothing once it was dropped.
    QWidget* startWindow() const;

    // ---- collecting and the merge dialog ----
    static constexpr double kCollectDelay = 0.5;
    static constexpr double kDisplayNameDelay = 0.4;

    void handleOpenDocumentsWithContentOfUrls(const std::vector<ns::URL>& urls, bool moveTabToNewWindow) override;
    void collectURLs(const std::vector<ns::URL>& urls);
    void prepareForHDRLobby();
    bool handleOpenDocumentInURLs(const std::vector<ns::URL>& urls);
    void prepareOpen();
    bool saveChangesInOpenDocuments();
    void documentShouldClose(const std::shared_ptr<ns::Document>& document, bool shouldClose);
    void forceCloseAllDocumentsExcept(const std::shared_ptr<ns::Document>& document);
    void showHDRMergeWindow();
    void cancelLoading();
    void hdrMergeShow(bool show);
    void doOpenDocumentWithURLs(const std::vector<ns::URL>& urls, const std::shared_ptr<VXHDRSettingsProtocol>& settings);
    QWidget* currentWindow() const;
    // Whether the first-run tour was shown; with nobody to answer (automatic processing) it was.
    bool onboardingAlreadyShown() const;
    // The transition observers; registered at launch, once.
    void registerHDRLobbyObservers();

    const std::optional<std::vector<ns::URL>>& filesToOpen() const { return filesToOpen_; }
    const std::shared_ptr<VXHDRMergeViewController>& hdrMergeHandler() const { return hdrMergeHandler_; }
    bool isLoading() const { return isLoading_; }
    // Files handed over while the onboarding runs (or before it has started): opened when it ends.
    const std::vector<ns::URL>& filesAfterOnboarding() const { return filesAfterOnboarding_; }

private:
    void appTransitPreEscape(const ns::Notification& n);
    void appTransitPreEnter(const ns::Notification& n);
    void appTransitEnd(const ns::Notification& n);
    void appTransitCancel(const ns::Notification& n);
    void documentDidLoad(const ns::Notification& n);
    void pressCreateWhenSorted();

    // Says which files of the command line are missing or folders.
    static void tellAboutRejectedFiles(const std::vector<std::string>& paths);

    std::optional<std::vector<ns::URL>> filesToOpen_;
    std::vector<ns::URL> filesAfterOnboarding_;
    std::shared_ptr<VXHDRMergeViewController> hdrMergeHandler_;
    bool isLoading_ = false;
    std::vector<ns::Observation> lobbyObservations_;
};
