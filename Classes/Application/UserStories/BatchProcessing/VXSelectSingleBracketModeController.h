/*
 * Declares the switch's controller and the protocol through which it reports a new state; the
 * state can be read and set before the view exists.
 */
#pragma once

#include "Platform/AppKit/Qt/ViewController.h"

class VXAbstractButton;
class VXSelectSingleBracketModeController;

class VXSelectSingleBracketModeProtocol {
public:
    virtual ~VXSelectSingleBracketModeProtocol() = default;
    // Called just on a change, after state() has taken the new value.
    virtual void controller(VXSelectSingleBracketModeController&, unsigned didChangeState) = 0;
};

// The input page's mode switch: HDR brackets (state 1) or single images (state 0).
class VXSelectSingleBracketModeController : public ns::ViewController {
public:
    enum State : unsigned { StateSingle = 0, StateBrackets = 1 };
    // The starting state isn't reported to the delegate, which is not owned and may be null.
    explicit VXSelectSingleBracketModeController(unsigned state, VXSelectSingleBracketModeProtocol* delegate)
        : state_(state), delegate_(delegate) {}

    unsigned state() const { return state_; }
    void setState(unsigned state);
    void onHDRBracketButton() { setState(StateBrackets); }
    void onSingleImageButton() { setState(StateSingle); }
    void update();
    // view() comes first so that the view is loaded and the button made; the comma then yields the
    // pointer.
    VXAbstractButton* hdrBracketButton() { return view(), hdr_; }
    VXAbstractButton* singleImageButton() { return view(), single_; }

protected:
    void loadView() override;
    void viewDidLoad() override { update(); }

private:
    unsigned state_;
    VXSelectSingleBracketModeProtocol* delegate_;
    VXAbstractButton* hdr_ = nullptr;
    VXAbstractButton* single_ = nullptr;
};
