/*
 * Shows a local web page inside a container widget and lets a script on that page end the tour
 * through a published object. Loading the view builds the connector, the channel and the page in
 * that order, then starts the load; the web view stays hidden until the load has finished. A skip
 * from the page marks the tour as shown and starts the transition away from it, at most once for
 * each controller.
 */
#include "Classes/Application/UserStories/OnboardTourView/VXOnboardTourViewController.h"

#include <QDragEnterEvent>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "Classes/Application/UserStories/OnboardTourView/VXOnboardTourConnector.h"
#include "Classes/Application/UserStories/OnboardTourView/VXOnboardTourPage.h"
#include "Classes/Common/VXOnboardingMainModelProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Path.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXClasses/VXObject.h"

VX_REGISTER_CLASS(VXOnboardTourViewController)

namespace {

// The tour's container refuses every drag, so nothing dropped reaches the page either.
class TourView : public QWidget {
public:
    TourView() { setAcceptDrops(false); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->ignore(); }
    void dropEvent(QDropEvent* event) override { event->ignore(); }
};

}  // namespace

VXOnboardTourViewController::VXOnboardTourViewController() = default;

VXOnboardTourViewController::~VXOnboardTourViewController() {
    // The page goes before the channel and the object it publishes.
    delete webView_.data();
    // Neither object was given a parent, so they are deleted here; a guarded pointer that is
    // already null makes the delete do nothing.
    delete channel_.data();
    delete connector_.data();
}

std::string VXOnboardTourViewController::indexPath() {
    return ns::path::appendingPathComponent(
        ns::path::appendingPathComponent(VXBundleAdditions::appBundle().resourcePath(), "OnboardTour"), "index.html");
}

void VXOnboardTourViewController::loadView() {
    auto* view = new TourView();
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    setView(view);
}

void VXOnboardTourViewController::viewDidLoad() {
    // The block holds a plain pointer to the controller, which is valid because the destructor
    // deletes the connector.
    connector_ = new VXOnboardTourConnector([this] { skipPcView(); });
    connector_->setObjectName(kConnectorName);
    channel_ = new QWebChannel();
    // Registered before the page gets the channel and loads, so the object is already published
    // when the script connects.
    channel_->registerObject(kConnectorName, connector_);

    const QUrl tour = QUrl::fromLocalFile(QString::fromStdString(indexPath()));
    webView_ = new QWebEngineView(view());
    // The page gets the same address that is loaded below, since it refuses any other. A fragment
    // is ignored in the comparison: index.html#a passes, index.html?a=1 does not.
    webView_->setPage(new VXOnboardTourPage(tour, webView_));
    webView_->setAcceptDrops(false);
    webView_->setContextMenuPolicy(Qt::NoContextMenu);
    webView_->hide();
    // The page is ours and local; it has no business on the network.
    QWebEngineSettings* settings = webView_->page()->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    webView_->page()->setWebChannel(channel_);
    view()->layout()->addWidget(webView_);
    QObject::connect(webView_.data(), &QWebEngineView::loadFinished, webView_.data(),
                     [this](bool ok) { webViewDidFinishLoad(ok); });
    webView_->load(tour);
}

// The result is ignored, so the view is shown after a failed load too and the container does not
// stay blank.
void VXOnboardTourViewController::webViewDidFinishLoad(bool) {
    if (!webView_) return;
    webView_->show();
    // The engine's own surface takes drops unless told not to.
    for (QWidget* child : webView_->findChildren<QWidget*>()) child->setAcceptDrops(false);
}

void VXOnboardTourViewController::skipPcView() {
    // The mark is set before the two steps, so a repeated call, even one arriving during them,
    // does nothing.
    if (skipped_) return;
    skipped_ = true;
    setOnboardingAlreadyShown();
    startTransitFromOnboarding();
}

// Does nothing when the main model lacks the onboarding protocol or has no app state.
void VXOnboardTourViewController::newUserTransitFromOnboarding() {
    const auto document = std::dynamic_pointer_cast<VXOnboardingMainModelProtocol>(mainModel());
    if (const auto state = document ? document->appState() : nullptr) state->transitStartWithRelease(VXModeLoad);
}
