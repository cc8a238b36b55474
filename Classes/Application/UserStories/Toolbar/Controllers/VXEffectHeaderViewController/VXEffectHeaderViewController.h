#pragma once

#include <string>

#include "Classes/Common/VXBundleViewController.h"

class QLabel;

// The title row of an effect in its column: the effect's (or a group's) name.
class VXEffectHeaderViewController : public VXBundleViewController {
public:
    VXEffectHeaderViewController();
    ~VXEffectHeaderViewController() override;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    QLabel* lblName() const { return lblName_; }
    QSizeF preferredContentSize() const override { return {0, 18}; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    std::string name_;
    QLabel* lblName_ = nullptr;
};
