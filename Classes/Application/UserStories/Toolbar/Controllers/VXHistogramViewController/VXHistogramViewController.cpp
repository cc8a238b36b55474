/*
 * Builds a fixed-height panel with the histogram of the document's processed thumbnail and two
 * buttons that switch the clipping display. A click flips the button's pushed state, and the
 * toggle method then writes that state to the application state. The handler for the application
 * state's notification copies the flags to the image processor, and the handler for the
 * processor's notification calls validateClippingButtons, which reads them back into the buttons.
 * Pointer movement and enabling also end in that method, so it is the one place that settles how
 * the buttons look.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXHistogramViewController/VXHistogramViewController.h"

#include <QCursor>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Toolbar/Views/VXHistogramView.h"
#include "Classes/Common/KLCommon+UIProperties.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/Views/VXEventForwarder.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Platform/VXServices/Qt/VXSView.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

namespace {

// Title and tip are localization keys, not display text. The button starts fully transparent
// through an opacity effect rather than hidden, and fadeButton later finds that same effect
// through graphicsEffect(); a button without it would not fade.
VXButton* clipButton(QWidget* parent, const char* name, const char* title, const char* tip) {
    auto* b = new VXButton(parent);
    b->setObjectName(name);
    b->setText(QString::fromStdString(VXSLocalization::localizedStringForKey(title)));
    b->setToolTip(QString::fromStdString(VXSLocalization::localizedStringForKey(tip)));
    b->setFixedSize(18, 18);
    auto* opacity = new QGraphicsOpacityEffect(b);
    opacity->setOpacity(0);
    b->setGraphicsEffect(opacity);
    return b;
}

}  // namespace

VXHistogramViewController::VXHistogramViewController() : VXViewController() {}

VXHistogramViewController::~VXHistogramViewController() = default;

VXEditorContext VXHistogramViewController::editor() const { return VXEditorContext::of(mainModel()); }

// Creation order sets the stacking, because Qt puts later siblings on top: the dimming view covers
// the histogram, and the clipping buttons stay above the dimming.
void VXHistogramViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName("VXHistogramViewController");
    root->setFixedHeight(kHeight);
    backgroundView_ = new VXSView(root);
    backgroundView_->setGeometry(0, 0, 300, kHeight);
    histogramView_ = new VXHistogramView(root);
    numbersBarView_ = new VXNumbersBarView(root, QRect(0, kHeight - 22, 300, 22));
    numbersBarView_->setObjectName("numbersBarView");
    dimmingView_ = new VXSView(root);
    dimmingView_->setObjectName("dimmingView");
    static_cast<VXSView*>(dimmingView_.data())->setBackgroundColor(QColor(0, 0, 0, 110));
    // The dimming view lies exactly over the histogram, so without this attribute it would take
    // the mouse events meant for the widgets beneath it.
    dimmingView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dimmingView_->hide();
    shadowsClipButton_ = clipButton(root, "shadowsClipButton", "\u25E3", "Show clipped shadows");
    highlightsClipButton_ = clipButton(root, "highlightsClipButton", "\u25E5", "Show clipped highlights");
    createLuminMaskButton_ = new VXAbstractButton(root);
    createLuminMaskButton_->setObjectName("createLuminMaskButton");
    createLuminMaskButton_->hide();
    // The pushed state has to flip before the toggle runs, since toggleShadowsPeak reads it from
    // the button. With root as the context object, the connection ends when the root widget is
    // destroyed.
    QObject::connect(shadowsClipButton_, &QAbstractButton::clicked, root, [this] {
        shadowsClipButton_->setPushed(!shadowsClipButton_->isPushed());
        toggleShadowsPeak();
    });
    QObject::connect(highlightsClipButton_, &QAbstractButton::clicked, root, [this] {
        highlightsClipButton_->setPushed(!highlightsClipButton_->isPushed());
        toggleHighlightsPeak();
    });
    // Children are placed by hand, without a Qt layout. At a width of 300 the histogram gets 292
    // by 80 at (4, 4), and the 18-wide highlights button sits at x = 276, leaving 6 on the right
    // as the shadows button has on the left. The max calls keep sizes and positions from going
    // negative in a very narrow panel.
    auto layout = [this, root] {
        const int w = root->width();
        backgroundView_->setGeometry(0, 0, w, kHeight);
        histogramView_->setGeometry(4, 4, std::max(0, w - 8), kHeight - 30);
        dimmingView_->setGeometry(histogramView_->geometry());
        numbersBarView_->move(std::max(0, (w - numbersBarView_->width()) / 2), kHeight - 24);
        shadowsClipButton_->move(6, 6);
        highlightsClipButton_->move(std::max(0, w - 24), 6);
    };
    // The callback outlives loadView, so it takes its own copy of the layout lambda. Enter and
    // Leave count only when they come from the root view; the same events from another watched
    // object leave the pointer state alone.
    new VXEventForwarder(root, weak_from_this(), [this, layout](QObject* watched, QEvent* e) {
        if (e->type() == QEvent::Resize) layout();
        if (watched == view() && e->type() == QEvent::Enter) pointerInside(true);
        if (watched == view() && e->type() == QEvent::Leave) pointerInside(false);
        return false;
    });
    // The view has to be set before validateClippingButtons below, which returns early while no
    // view is loaded. The explicit layout call gives the children their first positions without
    // waiting for a resize event.
    setView(root);
    layout();
    numbersBarView_->setDelegate(this);
    numbersBarView_->hideUnactiveNumbersBarCells();
    backgroundView_->setBackgroundColor(
        KLCommon::uiPropertiesColorForKey("VXHistogramViewBackgroundColorKey").value_or(QColor(26, 26, 26)));
    // The model may have been set before the view existed, when thumbnailDidChange had no
    // histogram view to fill, so the image is fetched again here.
    thumbnailDidChange();
    validateClippingButtons();
}

// The base call comes first because thumbnailDidChange reaches the document through mainModel().
// Before the view is loaded the refresh does nothing, and loadView makes up for it.
void VXHistogramViewController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    VXViewController::setMainModel(model);
    thumbnailDidChange();
}

// The controller must be owned by a shared_ptr, as weak_from_this() yields nothing otherwise.
// Without that owner or a document the list is empty.
std::vector<std::shared_ptr<VXNotificationObserver>> VXHistogramViewController::notificationObserversForMainModel() {
    std::vector<std::shared_ptr<VXNotificationObserver>> records;
    auto self = std::dynamic_pointer_cast<VXHistogramViewController>(weak_from_this().lock());
    const auto doc = editor();
    if (!self || !doc) return records;
    std::weak_ptr<VXHistogramViewController> weak = self;
    // Wraps a handler so that its callback holds only a weak pointer: it does not keep the
    // controller alive, and it does nothing once the controller is gone.
    auto add = [&](const std::string& name, std::function<void(VXHistogramViewController&, const ns::Notification&)> f,
                   const std::shared_ptr<VXObject>& sender) {
        records.push_back(VXNotificationObserver::instanceWithTarget(
            self, [weak, f](const ns::Notification& n) { if (auto s = weak.lock()) f(*s, n); }, name, sender));
    };
    if (auto state = std::dynamic_pointer_cast<VXObject>(doc.appState()))
        add(
            kVXClippedPixelsModeDidChangeNotification,
            [](VXHistogramViewController& s, const ns::Notification& n) { s.appStateClippedPixelsModeDidChange(n); },
            state);
    add(
        kVXProcessedThumbnailDidChange,
        [](VXHistogramViewController& s, const ns::Notification&) { s.thumbnailDidChange(); },
        std::dynamic_pointer_cast<VXObject>(mainModel()));
    if (auto processor = std::dynamic_pointer_cast<VXObject>(doc.imageProcessor()))
        add(
            kVXImageProcessorShowClippingDidChange,
            [](VXHistogramViewController& s, const ns::Notification&) { s.validateClippingButtons(); }, processor);
    auto base = VXViewController::notificationObserversForMainModel();
    records.insert(records.end(), base.begin(), base.end());
    return records;
}

void VXHistogramViewController::thumbnailDidChange() {
    const auto doc = editor();
    if (histogramView_) histogramView_->setImage(doc.processedThumbnail());
}

// Each flag is copied only if the notification carries it. With just coldPixelsShown = true in
// userInfo, the processor gets setShowColdPixels(true) and its hot setting stays as it was.
void VXHistogramViewController::appStateClippedPixelsModeDidChange(const ns::Notification& n) {
    auto processor = VXEditorContext::of(mainModel()).imageProcessor();
    if (!processor) return;
    if (const ns::Value* cold = ns::find(n.userInfo, "coldPixelsShown")) processor->setShowColdPixels(cold->boolValue());
    if (const ns::Value* hot = ns::find(n.userInfo, "hotPixelsShown")) processor->setShowHotPixels(hot->boolValue());
}

// The target is stored at once, so the alpha accessors report where the fade is heading, not the
// opacity on screen.
void VXHistogramViewController::fadeButton(VXButton* button, double& stored, double alpha) {
    if (!button) return;
    stored = alpha;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
    if (!effect) return;
    // With no start value the animation begins at the current opacity, so a fade reversed halfway
    // continues from there instead of jumping. The animation deletes itself when it stops.
    auto* animation = new QPropertyAnimation(effect, "opacity", button);
    animation->setDuration(200);
    animation->setEndValue(alpha);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void VXHistogramViewController::validateClippingButtons() {
    if (!isViewLoaded()) return;
    auto processor = VXEditorContext::of(mainModel()).imageProcessor();
    shadowsClipButton_->setEnabled(histogramEnabled_);
    highlightsClipButton_->setEnabled(histogramEnabled_);
    // Pushed states are refreshed before the alphas because the fades below read them. Without a
    // processor both buttons count as not pushed.
    shadowsClipButton_->setPushed(processor && processor->showColdPixels());
    highlightsClipButton_->setPushed(processor && processor->showHotPixels());
    // The cursor position is checked as well as the flag, which covers a pointer already resting
    // over the panel without an Enter event having arrived.
    const bool inside = pointerInside_ || view()->rect().contains(view()->mapFromGlobal(QCursor::pos()));
    // With the histogram enabled, the pointer outside, cold pixels on and hot pixels off, shadows
    // fades to 1.0 and highlights to 0.0. When the histogram is disabled both go to 0.0, even if
    // pushed.
    fadeButton(shadowsClipButton_, shadowsAlpha_,
               histogramEnabled_ && (inside || shadowsClipButton_->isPushed()) ? 1.0 : 0.0);
    fadeButton(highlightsClipButton_, highlightsAlpha_,
               histogramEnabled_ && (inside || highlightsClipButton_->isPushed()) ? 1.0 : 0.0);
}

// The flag is stored first, since validateClippingButtons uses it to choose the alphas.
void VXHistogramViewController::pointerInside(bool inside) {
    pointerInside_ = inside;
    if (numbersBarView_) {
        if (inside)
            numbersBarView_->showUnactiveNumbersBarCells();
        else
            numbersBarView_->hideUnactiveNumbersBarCells();
    }
    validateClippingButtons();
}

// Publishes the button's present pushed state and does not flip it, so a caller has to change the
// button first.
void VXHistogramViewController::toggleShadowsPeak() {
    const auto doc = editor();
    if (auto state = doc.appState()) state->setColdPixelsShown(shadowsClipButton_->isPushed());
}

void VXHistogramViewController::toggleHighlightsPeak() {
    const auto doc = editor();
    if (auto state = doc.appState()) state->setHotPixelsShown(highlightsClipButton_->isPushed());
}

// One selected cell is enough to dim the histogram; a count of 0 removes the dimming.
void VXHistogramViewController::selectedCellCountDidChange(int64_t count) {
    if (dimmingView_) dimmingView_->setVisible(count >= 1);
    if (createLuminMaskButton_) createLuminMaskButton_->hide();
}

// Setting the same value again returns early, so the fades are not restarted.
void VXHistogramViewController::setHistogramEnabled(bool enabled) {
    if (enabled == histogramEnabled_) return;
    histogramEnabled_ = enabled;
    if (createLuminMaskButton_) createLuminMaskButton_->setEnabled(enabled);
    if (histogramView_) histogramView_->setEnabled(enabled);
    if (numbersBarView_) numbersBarView_->hide();
    validateClippingButtons();
}

void VXHistogramViewController::resetHistogram() {
    if (numbersBarView_) numbersBarView_->resetCells();
}

VX_REGISTER_CLASS(VXHistogramViewController)
