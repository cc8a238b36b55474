#pragma once

#include <QPointer>
#include <string>
#include <vector>

#include "Classes/Application/UserStories/OnboardTourView/VXOnboardingViewController.h"

class QWebChannel;
class QWebEngineView;
class VXOnboardTourConnector;

// The first-run tour: a page of the application's resources ("OnboardTour/index.html") in a web
// view, hidden until it has loaded, whose skip button calls back through the web channel object
// "ObjCConnector". Files dropped on the tour are refused. Main thread only.
class VXOnboardTourViewController : public VXOnboardingViewController {
public:
    VXOnboardTourViewController();
    ~VXOnboardTourViewController() override;

    QWebEngineView* webView() const { return webView_; }
    // The page the tour shows.
    static std::string indexPath();
    static constexpr const char* kConnectorName = "ObjCConnector";

    void webViewDidFinishLoad(bool ok);
    // What the page's skip button asks for: the tour is shown, the onboarding ends. Only the
    // first call counts; the tour is over after it.
    void skipPcView();
    // A new user goes to the open screen.
    void newUserTransitFromOnboarding() override;
    // Dropped files: no drag operation, nothing received.
    static int openDragViewValidateURLs(const std::vector<std::string>& urls) {
        (void)urls;
        return 0;
    }
    static void openDragViewDidReceiveURLs(const std::vector<std::string>&) {}

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    QPointer<QWebEngineView> webView_;
    QPointer<QWebChannel> channel_;
    QPointer<VXOnboardTourConnector> connector_;
    bool skipped_ = false;
};
