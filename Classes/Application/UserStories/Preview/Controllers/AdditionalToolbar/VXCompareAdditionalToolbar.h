/*
 * Declares the compare toolbar and the delegate that hears its choices; the toolbar stores no mode
 * of its own, since the buttons' pushed states hold it.
 */
#pragma once

#include <QPointer>
#include <memory>

#include "Platform/AppKit/Qt/ViewController.h"

class VXButton;

// Both calls have empty defaults, so a delegate overrides just what it needs. The flag is the
// button's pushed state.
class VXCompareAdditionalToolbarDelegate {
public:
    virtual ~VXCompareAdditionalToolbarDelegate() = default;
    virtual void curtainModeDidClick(bool) {}
    virtual void verticalModeDidClick(bool) {}
};

// Two mutually exclusive compare styles, curtain and vertical: the chosen button stays pushed and
// disabled until the other is chosen.
class VXCompareAdditionalToolbar : public ns::ViewController {
public:
    VXCompareAdditionalToolbar();

    // Held weakly: the caller must keep the delegate alive.
    void setDelegate(const std::shared_ptr<VXCompareAdditionalToolbarDelegate>& d) { delegate_ = d; }
    void viewWillAppear() { update(); }
    void update();
    void showCurtainSender(VXButton* sender);
    void showVerticalModeSender(VXButton* sender);

    VXButton* curtainButton() const { return curtainButton_; }
    VXButton* verticalModeButton() const { return verticalModeButton_; }

protected:
    void loadView() override;

private:
    // Null until loadView has run.
    QPointer<VXButton> curtainButton_;
    QPointer<VXButton> verticalModeButton_;
    std::weak_ptr<VXCompareAdditionalToolbarDelegate> delegate_;
};
