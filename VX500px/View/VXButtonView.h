#pragma once

#include "VX500px/View/VXView.h"

class VXAbstractButton;
class VXButtonView;

class VXButtonViewDelegate {
public:
    virtual ~VXButtonViewDelegate() = default;
    // 0 cancel, 1 sign in, 2 upload.
    virtual void vxButtonView(VXButtonView* view, int type) = 0;
};

// The sheet's two buttons; the apply button signs in or uploads, as "oauth_ok" says.
class VXButtonView : public VXView {
    Q_OBJECT

public:
    explicit VXButtonView(QWidget* parent = nullptr);
    void setDelegate(VXButtonViewDelegate* d) { delegate_ = d; }
    VXAbstractButton* applyButton() const { return applyButton_; }
    VXAbstractButton* cancelButton() const { return cancelButton_; }
    void applyButtonClick();
    void cancelButtonClick();

private:
    VXAbstractButton* applyButton_;
    VXAbstractButton* cancelButton_;
    VXButtonViewDelegate* delegate_ = nullptr;
};
