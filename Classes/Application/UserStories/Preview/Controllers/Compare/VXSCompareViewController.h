#pragma once

#include <QPointer>
#include <cstdint>
#include <limits>
#include <memory>

#include "Classes/Common/VXViewController.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/VXServices/Qt/VXSMouseEventTrackingView.h"

#include <QParallelAnimationGroup>
#include <QVariantAnimation>
#include <QWidget>

#include "Classes/Application/UserStories/Preview/Controllers/Compare/VXSSplitLineView.h"

class VXAppStateService;

// The before/after split of the canvas: the edited picture fills the view and the linked compare
// view shows the unedited one left of a vertical line the user drags. The line stays inside the
// visible picture, and the line, the captions and the compare view fade with the compare mode.
class VXSCompareViewController : public VXViewController, public VXSMouseEventTrackingViewDelegate {
public:
    struct Range {
        uint64_t location = 0;
        uint64_t length = 0;
        bool operator==(const Range&) const = default;
    };
    static constexpr double kFadeSeconds = 0.25;
    static constexpr double kSplitLineViewWidth = 3;

    VXSCompareViewController();
    ~VXSCompareViewController() override;

    // The document's app state (its quick-compare switch); handed over by the owner.
    void setAppState(const std::shared_ptr<VXAppStateService>& state) { appState_ = state; }

    QWidget* mainView() const { return mainView_; }
    void setMainView(QWidget* view);
    QWidget* compareView() const { return compareView_; }
    void setCompareView(QWidget* view);

    uint64_t compareMode() const { return compareMode_; }
    void setCompareMode(uint64_t mode);
    bool beforeAfterLabelsVisible() const { return beforeAfterLabelsVisible_; }
    void setBeforeAfterLabelsVisible(bool visible);
    void refreshViews() { validateCompareViewVisibility(); }

    ns::Rect mainViewContentFrame() const { return mainViewContentFrame_; }
    void setMainViewContentFrame(ns::Rect frame);

    double splitFactor() const { return splitFactor_; }
    void setSplitFactor(double factor);
    void resetSplitFactor() { setSplitFactor(defaultSplitFactor()); }
    static double defaultSplitFactor() { return 0.5; }

    Range positionRange() const { return positionRange_; }
    void setPositionRange(Range range);
    void updateSplitLineRange();
    void updateSplitLinePositionConstraintAnimated(bool animated);
    // x: the pointer in the controller's view, from its left edge.
    void updateScaleFactorWithSplitLinePosition(double x);

    // The split line's offset from the middle of the view.
    double splitLineCenterConstant() const { return sLineCenterConstant_; }

    void mouseDownTrackingView(QMouseEvent* event, VXSMouseEventTrackingView* view) override;
    void mouseDraggedTrackingView(QMouseEvent* event, VXSMouseEventTrackingView* view) override;

    QWidget* mainViewContainer() const { return mainViewContainer_; }
    QWidget* compareViewContainer() const { return compareViewContainer_; }
    VXSSplitLineView* splitLineView() const { return splitLineView_; }
    QWidget* beforeAfterLabelsContainer() const { return beforeAfterLabelsContainer_; }
    QWidget* toolbarBackground() const { return toolbarBackground_; }
    // The running fade, if any.
    QParallelAnimationGroup* visibilityAnimation() const { return fade_; }
    static double alphaValue(const QWidget* view);

protected:
    void loadView() override;

private:
    void commonInit();
    void validateCompareViewVisibility();
    void setSplitLineCenterConstant(double constant);
    void layoutViews();
    double boundsWidth() const;

    QPointer<QWidget> mainViewContainer_;
    QPointer<QWidget> compareViewContainer_;
    QPointer<VXSSplitLineView> splitLineView_;
    QPointer<QWidget> beforeAfterLabelsContainer_;
    QPointer<QWidget> toolbarBackground_;
    QPointer<QWidget> mainView_;
    QPointer<QWidget> compareView_;
    uint64_t compareMode_ = 0;
    bool beforeAfterLabelsVisible_ = true;
    double splitFactor_ = 0.5;
    Range positionRange_{0, std::numeric_limits<uint64_t>::max()};
    ns::Rect mainViewContentFrame_{};
    double sLineCenterConstant_ = 0;
    std::weak_ptr<VXAppStateService> appState_;
    QPointer<QParallelAnimationGroup> fade_;
    QPointer<QVariantAnimation> lineSlide_;
    std::unique_ptr<QObject> resizeWatcher_;
};
