/*
 * Declares a controller for one flag and the delegate told when it changes; the flag is kept apart
 * from the check box, so it can be set before the view is loaded.
 */
#pragma once

#include "Platform/AppKit/Qt/ViewController.h"

class QCheckBox;
class VXToneMappingBracketViewController;

class VXToneMappingBracketModeProtocol {
public:
    virtual ~VXToneMappingBracketModeProtocol() = default;
    // Carries no value; the receiver reads toneMappingOn().
    virtual void controllerDidChange(VXToneMappingBracketViewController&) = 0;
};

// The tone-mapping check box of single-image mode.
class VXToneMappingBracketViewController : public ns::ViewController {
public:
    // The starting value isn't reported.
    VXToneMappingBracketViewController(bool toneMappingOn, VXToneMappingBracketModeProtocol* delegate)
        : toneMappingOn_(toneMappingOn), delegate_(delegate) {}

    bool toneMappingOn() const { return toneMappingOn_; }
    void setToneMappingOn(bool on);
    void update();
    // view() first, so that loadView has made the box.
    QCheckBox* toneMappingCheckBox() { return view(), box_; }

protected:
    void loadView() override;
    void viewDidLoad() override { update(); }

private:
    bool toneMappingOn_;
    VXToneMappingBracketModeProtocol* delegate_;
    QCheckBox* box_ = nullptr;
};
