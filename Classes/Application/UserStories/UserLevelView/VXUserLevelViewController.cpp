/*
 * Shows three level cards, follows the pointer over them and turns a choice into a user level.
 * Once the view loads, an application-wide event filter feeds moves and left-button releases to
 * handleMouseEvent, and a second filter on the root view refits the panel. A release on a card and
 * the auto-complete notification both end in setSelectedUserLevel, which takes the view down,
 * stops the monitor, stores the level unless a saved document is being opened, and starts the
 * transit. Card index i stands for level i + 1 throughout.
 */
#include "Classes/Application/UserStories/UserLevelView/VXUserLevelViewController.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Classes/Application/Document/VXDocumentTypes.h"
#include "Classes/Application/UserStories/UserLevelView/VXCATextLabel.h"
#include "Classes/Application/UserStories/UserLevelView/VXUserLevelCardView.h"
#include "Classes/Common/KLCommon+Paths.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXOnboardingMainModelProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/AppKit/Qt/Document.h"
#include "Platform/Foundation/Path.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/VXClasses/VXObject.h"

VX_REGISTER_CLASS(VXUserLevelViewController)

namespace {

// Unscaled units that add up to kPanelSize: 40 + 3 × 220 + 2 × 30 + 40 = 800 across and 100 + 300
// + 40 = 440 down. A change to one of them needs the panel size to follow.
constexpr int kCardWidth = 220, kCardHeight = 300, kCardSpacing = 30, kMargin = 40, kCardsTop = 100;

struct CardText {
    const char* name;
    const char* image;
};
// The order fixes the level each card selects. The names go to VXCATextLabel as localisation keys,
// and the images are file names inside the tour's image folder.
constexpr CardText kCards[3] = {{"Amateur", "card_amateur.png"}, {"Pro", "card_pro.png"}, {"Super Pro", "card_superpro.png"}};

// Each value is cut to a whole number on its own: (35, 240, 150, 36) at 0.75 becomes (26, 180,
// 112, 27).
QRect scaled(const QRect& r, double s) {
    return QRect(static_cast<int>(r.x() * s), static_cast<int>(r.y() * s), static_cast<int>(r.width() * s),
                 static_cast<int>(r.height() * s));
}

// The extension without its dot: "a/b.VELM" gives "velm", and a name without an extension gives an
// empty string.
std::string lowercaseExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    return VXStringAdditions::lowercased(std::move(ext));
}

}  // namespace

// The local mouse monitor: sees moves and left-button releases anywhere in the application and
// passes every event on unchanged.
class VXUserLevelViewController::Monitor : public QObject {
public:
    explicit Monitor(VXUserLevelViewController* owner) : owner_(owner) {
        if (qApp) qApp->installEventFilter(this);
    }
    ~Monitor() override {
        if (qApp) qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseMove ||
            (event->type() == QEvent::MouseButtonRelease &&
             static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)) {
            const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            // A release on a card destroys this monitor by way of setSelectedUserLevel, so no
            // member may be read after this call.
            owner_->handleMouseEvent(event->type(), global);
        }
        return false;
    }

private:
    VXUserLevelViewController* owner_;
};

// Refits the panel whenever the view changes size or appears.
class ResizeWatcher : public QObject {
public:
    ResizeWatcher(QObject* parent, std::function<void()> f) : QObject(parent), f_(std::move(f)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) f_();
        return false;
    }

private:
    std::function<void()> f_;
};

VXUserLevelViewController::VXUserLevelViewController() = default;

// Defined here because Monitor is only complete in this file, and the unique_ptr needs the
// complete type to delete it.
VXUserLevelViewController::~VXUserLevelViewController() { removeMonitor(); }

void VXUserLevelViewController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    VXOnboardingViewController::setMainModel(model);
    // The observation belongs to one model's app state, so it has to be renewed with the model.
    observeAppState();
}

void VXUserLevelViewController::observeAppState() {
    // Cleared first, so a model without an app state does not leave the previous state's
    // observation in place.
    autoCompleteObservation_ = {};
    const auto document = std::dynamic_pointer_cast<VXOnboardingMainModelProtocol>(mainModel());
    const auto state = document ? document->appState() : nullptr;
    if (!state) return;
    // Tied to this document's app state by identity. The handler captures this, so the observation
    // must not outlive the controller, which holds it as a member.
    autoCompleteObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
        kVXOnboardingAutoCompleteNotification, vxIdentity(state.get()),
        [this](const ns::Notification& n) { autoComplete(n); });
}

void VXUserLevelViewController::loadView() {
    auto* root = new QWidget();
    root->setMinimumSize(1, 1);
    setView(root);
}

void VXUserLevelViewController::viewDidLoad() {
    QWidget* root = view();
    backgroundView_ = new QWidget(root);
    backgroundView_->setAttribute(Qt::WA_StyledBackground);
    titleLabel_ = new QLabel(backgroundView_);
    titleLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setText(QStringLiteral("How experienced are you with photo editing?"));
    titleLabel_->setStyleSheet(QStringLiteral("color: #e8e8ee;"));
    const std::string folder =
        ns::path::appendingPathComponent(VXBundleAdditions::appBundle().resourcePath(), "OnboardTour/images");
    for (int i = 0; i < 3; ++i) {
        auto* card = new VXUserLevelCardView(backgroundView_);
        cards_[i] = card;
        images_[i] = new QLabel(card);
        images_[i]->setScaledContents(true);
        images_[i]->setPixmap(QPixmap(QString::fromStdString(ns::path::appendingPathComponent(folder, kCards[i].image))));
        names_[i] = new VXCATextLabel(card);
        names_[i]->setTitle(kCards[i].name);
        names_[i]->setTitleColor(QColor(232, 232, 238));
        buttons_[i] = new VXCATextLabel(card);
        // The card's setHover finds the button by this name. The name label is a direct child of
        // the same class, so without it hovering could not tell the two apart and the button would
        // keep its colour.
        buttons_[i]->setObjectName(QStringLiteral("button"));
        buttons_[i]->setTitle("Select");
        buttons_[i]->setTitleColor(Qt::white);
        buttons_[i]->setBackgroundColor(VXUserLevelCardView::kButtonColor);
        buttons_[i]->setCornerRadius(5);
    }
    resizeWatcher_ = new ResizeWatcher(root, [this] { adjustOnboardingScale(); });
    root->installEventFilter(resizeWatcher_);
    // The model may have been set before the view existed; observing again replaces that
    // observation and does not add a second.
    observeAppState();
    configMonitors();
    // The first fit is made here, without waiting for a resize or show event.
    adjustOnboardingScale();
}

void VXUserLevelViewController::adjustOnboardingScale() {
    // The pointer is null until the view has loaded and again once the panel is destroyed.
    if (!backgroundView_) return;
    const QWidget* container = backgroundView_->parentWidget();
    const QSize outer = container ? container->size() : kPanelSize;
    // A 600 × 440 container gives min(0.75, 1, 1) = 0.75, so the panel becomes 600 × 330 and sits
    // 55 from the top. A container larger than the panel stays at 1.
    scale_ = std::min({static_cast<double>(outer.width()) / kPanelSize.width(),
                       static_cast<double>(outer.height()) / kPanelSize.height(), 1.0});
    // A container with no width or height would give 0 and collapse the panel, so full size is
    // used until a real size arrives.
    if (scale_ <= 0) scale_ = 1.0;
    layoutPanel();
}

void VXUserLevelViewController::layoutPanel() {
    const double s = scale_;
    const QSize size(static_cast<int>(kPanelSize.width() * s), static_cast<int>(kPanelSize.height() * s));
    const QWidget* container = backgroundView_->parentWidget();
    const QSize outer = container ? container->size() : size;
    // Anchored at its centre: it shrinks towards the middle of the window.
    backgroundView_->setGeometry((outer.width() - size.width()) / 2, (outer.height() - size.height()) / 2,
                                 size.width(), size.height());
    titleLabel_->setGeometry(scaled(QRect(0, 30, kPanelSize.width(), 40), s));
    QFont titleFont(QStringLiteral("DejaVu Sans"));
    // Qt rejects point sizes of zero or less, so very small scales stop at 1 point: 20 × 0.04 =
    // 0.8 becomes 1.
    titleFont.setPointSizeF(std::max(1.0, 20 * s));
    titleLabel_->setFont(titleFont);
    for (int i = 0; i < 3; ++i) {
        // The cards start at x = 40, 290 and 540 before scaling. The rectangles of the image, name
        // and button below are relative to their card, not to the panel.
        const QRect card(kMargin + i * (kCardWidth + kCardSpacing), kCardsTop, kCardWidth, kCardHeight);
        cards_[i]->setGeometry(scaled(card, s));
        images_[i]->setGeometry(scaled(QRect(10, 12, 200, 130), s));
        names_[i]->setGeometry(scaled(QRect(10, 160, 200, 40), s));
        names_[i]->setFontSize(std::max(1.0, 18 * s));
        buttons_[i]->setGeometry(scaled(QRect(35, 240, 150, 36), s));
        buttons_[i]->setFontSize(std::max(1.0, 15 * s));
    }
}

void VXUserLevelViewController::configMonitors() {
    // make_unique builds the new monitor before the assignment drops the old one, so without this
    // two filters would be installed for a moment.
    removeMonitor();
    monitor_ = std::make_unique<Monitor>(this);
}

void VXUserLevelViewController::removeMonitor() { monitor_.reset(); }

void VXUserLevelViewController::setHover(bool hover, VXUserLevelCardView* card) {
    if (card) card->setHover(hover);
}

void VXUserLevelViewController::handleMouseEvent(QEvent::Type type, QPoint globalPosition) {
    if (!backgroundView_) return;
    // Card geometry is relative to the panel, so the screen position is mapped into the panel
    // first.
    const QPoint p = backgroundView_->mapFromGlobal(globalPosition);
    VXUserLevelCardView* found = nullptr;
    if (backgroundView_->rect().contains(p)) {
        for (int i = 0; i < 3; ++i) {
            if (!cards_[i] || !cards_[i]->geometry().contains(p)) continue;
            found = cards_[i];
            if (type == QEvent::MouseButtonRelease) {
                // Returns at once, since this call has already taken the view down and removed the
                // monitor; the hover code below has nothing left to update.
                setSelectedUserLevel(static_cast<uint64_t>(i + 1));
                return;
            }
            break;
        }
        backgroundView_->setCursor(found ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // setHover restarts the animation on each call, so it runs only when the card under the
        // pointer changes, not on each move.
        if (found && found != hoveredView_) {
            hoveredView_ = found;
            for (auto& card : cards_) setHover(card == found, card);
        }
    }
    // Reached from outside the panel and from the gaps between cards, such as x = 260 to 289 at
    // full scale.
    if (!found && hoveredView_) {
        hoveredView_ = nullptr;
        for (auto& card : cards_) setHover(false, card);
    }
}

void VXUserLevelViewController::autoComplete(const ns::Notification& notification) {
    const ns::Value* type = ns::find(notification.userInfo, "typeName");
    // The flag is only ever raised here. With another type, or none, setSelectedUserLevel still
    // decides from the file name.
    if (type && type->asString() && *type->asString() == VXDocumentTypes::kPackageType) documentFormat_ = true;
    setSelectedUserLevel(3);
}

void VXUserLevelViewController::setSelectedUserLevel(uint64_t level) {
    setOnboardingAlreadyShown();
    selectedUserLevel_ = level;
    if (QWidget* v = view(); v && v->parentWidget()) {
        v->hide();
        v->setParent(nullptr);
    }
    // Removed before the transit starts, so a further click cannot choose a second level.
    removeMonitor();
    const auto document = std::dynamic_pointer_cast<VXOnboardingMainModelProtocol>(mainModel());
    // The platform document's file path comes first, and the original image path is used only when
    // that is empty. With no name at all the extension is empty, so the level is stored.
    if (!documentFormat_) {
        std::string name;
        if (const auto platform = std::dynamic_pointer_cast<ns::Document>(mainModel()); platform && platform->fileURL())
            name = platform->fileURL()->path();
        if (name.empty() && document) name = document->originalImagePath();
        documentFormat_ = lowercaseExtension(name) == "velm";
    }
    if (!documentFormat_) {
        if (const auto state = document ? document->appState() : nullptr) {
            // The level goes in before the panels are adjusted, as they are arranged for it.
            state->setUserLevel(static_cast<int64_t>(level));
            state->adjustPanelsForUserLevels();
        }
    }
    startTransitFromOnboarding();
}

void VXUserLevelViewController::newUserTransitFromOnboarding() {
    const auto document = std::dynamic_pointer_cast<VXOnboardingMainModelProtocol>(mainModel());
    const auto state = document ? document->appState() : nullptr;
    if (!state) return;
    // Opens a transit that the release at the end closes. The return above comes before it, so
    // without an app state nothing is started and no sample is opened.
    state->transitStart(VXModeHand);
    std::vector<std::string> paths;
    std::error_code ec;
    // With the error code, a folder that is missing or cannot be opened yields an empty listing
    // instead of an exception, and the code still reaches the release.
    for (const auto& entry : std::filesystem::directory_iterator(KLCommon::sampleImageFolderPath(), ec)) {
        const std::string name = entry.path().filename().string();
        // Names that start with a dot are hidden files, such as ".DS_Store", and are not opened as
        // samples.
        if (!name.empty() && name.front() != '.') paths.push_back(entry.path().string());
    }
    // A listing has no order of its own; the name order keeps the set the same from run to run.
    std::sort(paths.begin(), paths.end());
    if (!paths.empty())
        if (const auto& delegate = ns::Application::sharedApplication().delegate()) delegate->applicationOpenFiles(paths);
    // The opening has been handed over (or there was nothing to open): the move to the hand
    // tool may finish, and what the files start comes after it.
    state->transitRelease(vxTransitLabel());
}
