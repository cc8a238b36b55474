#pragma once

#include <QColor>
#include <QPointer>
#include <memory>
#include <vector>

#include "Classes/Application/UserStories/Main/Controllers/VXLayoutConstraint.h"
#include "Classes/Application/UserStories/Option/Controllers/VXOptionControllersFactory.h"
#include "Classes/Application/UserStories/Option/Controllers/VXOptionSegmentProtocol.h"
#include "Classes/Common/VXViewController.h"

class QGraphicsOpacityEffect;
class VXAppStateService;
class VXBlurView;

// The option-bar slot of the document window. At the change check of every mode transition it
// fades the current bar out; once the new mode is entered it builds the target mode's bar from
// the factory and fades it in. Each fade holds the transition until it has ended, so a transition
// never ends with a bar half shown. Main thread only.
class VXOptionSegmentViewController : public VXViewController, public VXOptionSegmentProtocol {
public:
    VXOptionSegmentViewController();

    const std::shared_ptr<VXContainerProtocol>& currentContainer() const { return currentContainer_; }
    // The slot's background, made on first use.
    VXBlurView* blurView();
    VXOptionControllersFactory* factory() const { return factory_.get(); }
    virtual QColor backgroundColor() const { return QColor::fromRgbF(0.11f, 0.11f, 0.11f, 0.8f); }
    virtual QColor borderColor() const { return QColor::fromRgbF(0.15f, 0.15f, 0.15f, 0.8f); }

    // The handlers of the transition notifications.
    void hide();
    void show();
    std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() override;

    // The slot view's alpha as last applied (a fade may be on its way elsewhere).
    double alphaValue() const { return alpha_; }
    bool isFading() const { return runningFades_ > 0; }
    // Seconds; the animation groups' default duration unless set.
    double fadeDuration() const { return fadeDuration_; }
    void setFadeDuration(double seconds) { fadeDuration_ = seconds; }

protected:
    void loadView() override;

private:
    std::shared_ptr<VXAppStateService> appState() const;
    void setAlpha(double alpha);
    // Fades the slot to the alpha; the completion runs on the main thread when it has arrived.
    void fadeTo(double alpha, std::function<void()> completion);

    std::shared_ptr<VXContainerProtocol> currentContainer_;
    std::unique_ptr<VXOptionControllersFactory> factory_;
    QPointer<VXBlurView> blurView_;
    QPointer<QGraphicsOpacityEffect> opacity_;
    // The constraint of the latest fade; an older fade still running no longer shows.
    std::shared_ptr<VXLayoutConstraint> fadeConstraint_;
    double alpha_ = 0.0;
    double fadeDuration_ = VXConstraintAnimationGroup::kDefaultDuration;
    int runningFades_ = 0;
};

// The product's slot: its own interface file, a darker blue-grey background and no border.
class VXCorOptionSegmentViewController : public VXOptionSegmentViewController {
public:
    QColor backgroundColor() const override { return QColor::fromRgbF(24 / 255.f, 29 / 255.f, 34 / 255.f, 0.9f); }
    QColor borderColor() const override { return QColor::fromRgbF(0, 0, 0, 0); }
};
