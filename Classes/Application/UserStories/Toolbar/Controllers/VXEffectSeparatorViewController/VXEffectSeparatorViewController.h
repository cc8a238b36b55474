#pragma once

#include <QColor>

#include "Classes/Common/VXBundleViewController.h"

class VXSView;

// A thin coloured line between the effects (and groups) of a filter's body; the row is 9 high,
// the line as high as separatorHeight inside it.
class VXEffectSeparatorViewController : public VXBundleViewController {
public:
    VXEffectSeparatorViewController();
    ~VXEffectSeparatorViewController() override;

    VXSView* separatorColorView();
    QColor separatorColor();
    void setSeparatorColor(const QColor& color);
    double separatorHeight();
    void setSeparatorHeight(double height);
    QSizeF preferredContentSize() const override { return {0, 9}; }

protected:
    void loadView() override;

private:
    VXSView* separatorColorView_ = nullptr;
    double separatorHeight_ = 1;
};
