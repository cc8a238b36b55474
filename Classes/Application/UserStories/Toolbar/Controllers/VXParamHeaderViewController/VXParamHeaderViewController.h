#pragma once

#include "Classes/Common/VXBundleViewController.h"

// The thin row above an effect's ungrouped parameters.
class VXParamHeaderViewController : public VXBundleViewController {
public:
    VXParamHeaderViewController();
    ~VXParamHeaderViewController() override;
    QSizeF preferredContentSize() const override { return {0, 1}; }

protected:
    void loadView() override;
};
