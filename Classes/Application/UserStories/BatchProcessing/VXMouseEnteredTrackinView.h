/*
 * Passes Qt's enter and leave events on to a delegate, which gets the view itself and so can serve
 * several views.
 */
#pragma once

#include "Platform/VXServices/Qt/VXSView.h"

class VXMouseEnteredTrackinView;

class VXMouseEnteredTrackinViewDelegate {
public:
    virtual ~VXMouseEnteredTrackinViewDelegate() = default;
    // Empty bodies, so a delegate overrides just the reports it needs.
    virtual void mouseEnteredView(VXMouseEnteredTrackinView&) {}
    virtual void mouseExitedView(VXMouseEnteredTrackinView&) {}
};

// A plain view that tells its delegate when the pointer comes in and goes out.
class VXMouseEnteredTrackinView : public VXSView {
public:
    explicit VXMouseEnteredTrackinView(QWidget* parent = nullptr) : VXSView(parent) { setMouseTracking(true); }
    // Not owned; while null, the events are dropped.
    VXMouseEnteredTrackinViewDelegate* delegate = nullptr;

protected:
    void enterEvent(QEnterEvent*) override {
        if (delegate) delegate->mouseEnteredView(*this);
    }
    void leaveEvent(QEvent*) override {
        if (delegate) delegate->mouseExitedView(*this);
    }
};
