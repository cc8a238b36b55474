/*
 * Places two picture containers, a draggable split line and a caption strip in one view and keeps
 * them aligned. The line's place is kept as a factor within a position range; from these comes an
 * offset from the middle of the view, which layoutViews turns into the geometry of the children. A
 * drag goes from pointer to factor and then takes the same path. Separately, a change of compare
 * mode, captions or compare view runs validateCompareViewVisibility, which shows views, fades them
 * and hides them once transparent.
 */
#include "Classes/Application/UserStories/Preview/Controllers/Compare/VXSCompareViewController.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "Classes/Application/UserStories/Preview/Controllers/Compare/VXSSplitLineView.h"
#include "Classes/Application/UserStories/Preview/Views/VXSplitCompareLabel/VXSplitCompareLabel.h"
#include "Classes/Service/Services/VXAppStateService.h"

namespace {

// 250 ms, shared by the fades and the animated slide of the line.
constexpr int kFadeMs = static_cast<int>(VXSCompareViewController::kFadeSeconds * 1000);
constexpr int kCaptionStripHeight = 30;

// Gives the view's opacity effect, made on first use. It starts at 1 and disabled, so adding it
// does not change how the view is drawn; the view owns it.
QGraphicsOpacityEffect* opacityEffect(QWidget* view) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        effect->setOpacity(1);
        effect->setEnabled(false);
        view->setGraphicsEffect(effect);
    }
    return effect;
}

void setAlpha(QWidget* view, double alpha) {
    auto* effect = opacityEffect(view);
    effect->setOpacity(alpha);
    // An opaque view draws without the effect, so an OpenGL surface inside it keeps drawing natively.
    effect->setEnabled(alpha < 1);
}

// Calls back on each resize of the watched view. The filter returns false, so the view still gets
// the event itself.
class ResizeWatcher final : public QObject {
public:
    ResizeWatcher(QWidget* view, std::function<void()> onResize) : onResize_(std::move(onResize)) {
        view->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) onResize_();
        return false;
    }

private:
    std::function<void()> onResize_;
};

}  // namespace

VXSCompareViewController::VXSCompareViewController() : VXViewController("VXSCompareViewController") {}

VXSCompareViewController::~VXSCompareViewController() {
    if (fade_) fade_->stop();
    if (lineSlide_) lineSlide_->stop();
}

// A null view, or one that never got an effect, counts as opaque.
double VXSCompareViewController::alphaValue(const QWidget* view) {
    auto* effect = view ? qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect()) : nullptr;
    return effect ? effect->opacity() : 1.0;
}

void VXSCompareViewController::loadView() {
    auto* root = new QWidget;
    mainViewContainer_ = new QWidget(root);
    compareViewContainer_ = new QWidget(root);
    splitLineView_ = new VXSSplitLineView(root);
    toolbarBackground_ = new QWidget(root);
    beforeAfterLabelsContainer_ = new QWidget(root);
    toolbarBackground_->setAttribute(Qt::WA_TransparentForMouseEvents);
    beforeAfterLabelsContainer_->setAttribute(Qt::WA_TransparentForMouseEvents);
    VXSplitCompareLabel::loadFromXibWithTitle("Before", beforeAfterLabelsContainer_)->setObjectName("before");
    VXSplitCompareLabel::loadFromXibWithTitle("After", beforeAfterLabelsContainer_)->setObjectName("after");
    // Set before commonInit, whose steps ask for view() again and expect the containers to be
    // there.
    setView(root);
    resizeWatcher_ = std::make_unique<ResizeWatcher>(root, [this] { layoutViews(); });
    // Without a shared pointer holding the controller this lock gives null, the line gets no
    // delegate, and dragging it moves nothing.
    if (auto self = weak_from_this().lock())
        splitLineView_->setDelegate(std::dynamic_pointer_cast<VXSCompareViewController>(self));
    commonInit();
}

void VXSCompareViewController::commonInit() {
    for (QWidget* v : {static_cast<QWidget*>(splitLineView_.data()), beforeAfterLabelsContainer_.data(),
                       toolbarBackground_.data(), compareViewContainer_.data()}) {
        // Hidden and at opacity 0, so the first fade in starts from nothing.
        v->hide();
        setAlpha(v, 0);
    }
    positionRange_ = {0, std::numeric_limits<uint64_t>::max()};
    splitFactor_ = defaultSplitFactor();
    beforeAfterLabelsVisible_ = true;
    updateSplitLineRange();
    compareMode_ = 0;
    validateCompareViewVisibility();
    layoutViews();
}

double VXSCompareViewController::boundsWidth() const {
    return const_cast<VXSCompareViewController*>(this)->view()->width();
}

// The one place that sets child geometry. With a view 800 wide and an offset of 100 the centre is
// 500: the line covers 498 to 501, the compare container ends at 500, "Before" ends at 490 and
// "After" starts at 510.
void VXSCompareViewController::layoutViews() {
    QWidget* root = view();
    const int w = root->width();
    const int h = root->height();
    const double lineCentre = w * 0.5 + sLineCenterConstant_;
    mainViewContainer_->setGeometry(0, 0, w, h);
    if (mainView_) mainView_->setGeometry(0, 0, w, h);
    const int lineWidth = static_cast<int>(kSplitLineViewWidth);
    splitLineView_->setGeometry(static_cast<int>(std::floor(lineCentre - lineWidth * 0.5)), 0, lineWidth, h);
    // The compare container ends at the line; the compare view inside spans the whole view, so
    // both pictures line up and the container shows only the part left of the line.
    compareViewContainer_->setGeometry(0, 0, std::max(0, static_cast<int>(std::floor(lineCentre))), h);
    if (compareView_) compareView_->setGeometry(0, 0, w, h);
    toolbarBackground_->setGeometry(0, 0, w, kCaptionStripHeight);
    beforeAfterLabelsContainer_->setGeometry(0, 0, w, kCaptionStripHeight);
    if (auto* before = beforeAfterLabelsContainer_->findChild<QWidget*>("before"))
        before->move(static_cast<int>(lineCentre) - 10 - before->width(), 4);
    if (auto* after = beforeAfterLabelsContainer_->findChild<QWidget*>("after"))
        after->move(static_cast<int>(lineCentre) + 10, 4);
    // Kept above the containers, so the line stays visible and gets the mouse.
    splitLineView_->raise();
}

void VXSCompareViewController::setMainView(QWidget* v) {
    view();
    if (v == mainView_) return;
    mainView_ = v;
    // Earlier views are detached, not deleted, and live on without a parent. A view that already
    // sits in the container is left in place.
    for (QWidget* child : mainViewContainer_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != v) child->setParent(nullptr);
    if (v) {
        v->setParent(mainViewContainer_);
        // setParent leaves a widget hidden, so it has to be shown again.
        v->show();
    }
    layoutViews();
}

void VXSCompareViewController::setCompareView(QWidget* v) {
    view();
    if (v == compareView_) return;
    compareView_ = v;
    for (QWidget* child : compareViewContainer_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != v) child->setParent(nullptr);
    if (v) {
        v->setParent(compareViewContainer_);
        v->show();
    }
    layoutViews();
    validateCompareViewVisibility();
}

void VXSCompareViewController::setCompareMode(uint64_t mode) {
    if (mode == compareMode_) return;
    compareMode_ = mode;
    validateCompareViewVisibility();
}

void VXSCompareViewController::setBeforeAfterLabelsVisible(bool visible) {
    if (visible == beforeAfterLabelsVisible_) return;
    beforeAfterLabelsVisible_ = visible;
    validateCompareViewVisibility();
}

void VXSCompareViewController::setMainViewContentFrame(ns::Rect frame) {
    if (frame == mainViewContentFrame_) return;
    mainViewContentFrame_ = frame;
    updateSplitLineRange();
}

// Works out where the line may go: 5% of the picture's width is kept free on both sides, plus the
// line's own width. A picture 1000 wide at 0 with a line of 3 gives a margin of 50, location 53
// and length 897. An all-zero frame stands for the whole view.
void VXSCompareViewController::updateSplitLineRange() {
    QWidget* root = view();
    ns::Rect f = mainViewContentFrame_;
    if (f == ns::Rect()) f = {0, 0, double(root->width()), double(root->height())};
    const double margin = std::floor(f.size.width * 0.05);
    const double line = std::floor(splitLineView_ ? splitLineView_->width() : kSplitLineViewWidth);
    // A picture narrower than the margins and the line leaves no room: an empty range, not a wrap.
    const double location = std::max(0.0, std::trunc(f.origin.x + margin + line));
    const double length = std::max(0.0, std::trunc(f.size.width - 2 * margin - line));
    setPositionRange({static_cast<uint64_t>(location), static_cast<uint64_t>(length)});
}

void VXSCompareViewController::setPositionRange(Range range) {
    if (range == positionRange_) return;
    positionRange_ = range;
    const double x = std::trunc(boundsWidth() * 0.5 + sLineCenterConstant_);
    const double l = static_cast<double>(range.location);
    // The line moves only if it now lies outside the range, whose end is exclusive; inside, it
    // keeps its place. An empty range counts as outside for any position.
    if (x < l || x - l >= static_cast<double>(range.length)) updateSplitLinePositionConstraintAnimated(true);
}

// Turns factor and range into an offset from the middle. With width 1000, range 53 + 897 and
// factor 0.25, x is 224 + 53 = 277 and the offset is -223. The length is capped at the view's
// width because the starting range is as long as the type allows.
void VXSCompareViewController::updateSplitLinePositionConstraintAnimated(bool animated) {
    const double w = boundsWidth();
    const double u = std::trunc(std::min(w, static_cast<double>(positionRange_.length)));
    const double x = std::floor(splitFactor_ * u) + static_cast<double>(positionRange_.location);
    const double constant = x - std::floor(w * 0.5);
    // A slide still running would overwrite the new offset with its next step.
    if (lineSlide_) lineSlide_->stop();
    if (!animated) {
        setSplitLineCenterConstant(constant);
        return;
    }
    auto* slide = new QVariantAnimation(view());
    slide->setDuration(kFadeMs);
    slide->setEasingCurve(QEasingCurve::InOutQuad);
    // Starts from where the line is now, so a slide that was cut short goes on without a jump.
    slide->setStartValue(sLineCenterConstant_);
    slide->setEndValue(constant);
    QObject::connect(slide, &QVariantAnimation::valueChanged, view(),
                     [this](const QVariant& v) { setSplitLineCenterConstant(v.toDouble()); });
    lineSlide_ = slide;
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void VXSCompareViewController::setSplitLineCenterConstant(double constant) {
    sLineCenterConstant_ = constant;
    layoutViews();
}

void VXSCompareViewController::setSplitFactor(double factor) {
    if (factor == splitFactor_) return;
    splitFactor_ = factor;
    // Not animated, so the line keeps up with the pointer during a drag.
    updateSplitLinePositionConstraintAnimated(false);
}

// The way back from pointer to factor. With line width 3 and range 53 + 897, x = 1000 is cut to
// 950 and gives factor 1, while x = 0 gives p = 50 and a factor of -3/897. The lowest position is
// therefore one line width before the range's location.
void VXSCompareViewController::updateScaleFactorWithSplitLinePosition(double x) {
    const double w = splitLineView_ ? splitLineView_->width() : kSplitLineViewWidth;
    const double l = static_cast<double>(positionRange_.location);
    const double u = std::trunc(std::min(boundsWidth(), static_cast<double>(positionRange_.length)));
    if (u <= 0) return;  // no room to place the line in
    const double p = std::max(x + w, l) - w;
    setSplitFactor((std::min(l + u, p) - l) / u);
}

void VXSCompareViewController::mouseDownTrackingView(QMouseEvent* event, VXSMouseEventTrackingView*) {
    // A double click puts the line back to the middle factor, 0.5; a single press changes nothing.
    if (event->type() == QEvent::MouseButtonDblClick) resetSplitFactor();
}

void VXSCompareViewController::mouseDraggedTrackingView(QMouseEvent* event, VXSMouseEventTrackingView*) {
    // Taken from the global position, since the event's own position is relative to the line,
    // which moves during the drag.
    updateScaleFactorWithSplitLinePosition(view()->mapFromGlobal(event->globalPosition()).x());
}

// Brings the views in line with the mode. Mode 0 fades everything out, mode 1 fades in line,
// captions and compare view, and any other mode shows line and captions without the compare view.
// Views are shown before their fade in and hidden only after their fade out, as a hidden view
// could not be seen fading.
void VXSCompareViewController::validateCompareViewVisibility() {
    if (!splitLineView_) return;
    const uint64_t mode = compareMode_;
    const bool hideCaptions = mode == 0 || !beforeAfterLabelsVisible_;
    if (mode == 1) compareViewContainer_->show();
    if (mode != 0) splitLineView_->show();
    if (!hideCaptions) {
        beforeAfterLabelsContainer_->show();
        toolbarBackground_->show();
    }
    const auto state = appState_.lock();
    const bool quickCompare = state && state->quickCompareEnabled();

    // A fade stopped before its end does not emit finished, so its completion cannot hide views
    // the new fade is bringing in.
    if (fade_) fade_->stop();
    auto* group = new QParallelAnimationGroup(view());
    auto fade = [group](QWidget* v, double to) {
        auto* effect = opacityEffect(v);
        // Effects are disabled on opaque views; without this the fade would run but not be seen.
        effect->setEnabled(true);
        auto* a = new QPropertyAnimation(effect, "opacity", group);
        a->setDuration(kFadeMs);
        a->setEasingCurve(QEasingCurve::InOutQuad);
        // Begins at the opacity reached so far, so a change of mode in mid-fade does not flicker.
        a->setStartValue(effect->opacity());
        a->setEndValue(to);
        group->addAnimation(a);
    };
    fade(splitLineView_, mode != 0 ? 1 : 0);
    fade(beforeAfterLabelsContainer_, hideCaptions ? 0 : 1);
    fade(toolbarBackground_, hideCaptions ? 0 : 1);
    // With quick compare on, the container's opacity is left as it is.
    if (!quickCompare) fade(compareViewContainer_, mode == 1 ? 1 : 0);

    // The destructor stops the fade, so the completion never outlives the controller.
    QObject::connect(group, &QAbstractAnimation::finished, view(), [this] {
        for (QWidget* v : {static_cast<QWidget*>(splitLineView_.data()), beforeAfterLabelsContainer_.data(),
                           toolbarBackground_.data(), compareViewContainer_.data()}) {
            const double alpha = alphaValue(v);
            // Switches the effect off again for views that ended opaque.
            setAlpha(v, alpha);
            if (v != toolbarBackground_.data() && alpha == 0) v->hide();
        }
        // The background follows the captions, which the loop has already dealt with, so the two
        // are hidden or shown together.
        toolbarBackground_->setHidden(beforeAfterLabelsContainer_->isHidden());
    });
    fade_ = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}
