#pragma once

#include <memory>

#include "Classes/Common/VXViewController.h"

class VXEffectViewModel;

// The lens-correction and transform panel that slides in over the filter list in those two
// modes. Its controls come with the develop tools; until then it is an empty band of its height.
class VXLensAndTransformAdjustVC : public VXViewController {
public:
    static constexpr double kHeight = 120;
    VXLensAndTransformAdjustVC() : VXViewController("VXLensAndTransformAdjustVC") {}
    // Whether the panel has its controls; the buttons that enter its modes wait for them.
    static bool isAvailable() { return false; }
    QSizeF preferredContentSize() const override { return {0, kHeight}; }
    const std::shared_ptr<VXEffectViewModel>& effectViewModel() const { return effectViewModel_; }
    void setEffectViewModel(std::shared_ptr<VXEffectViewModel> model) { effectViewModel_ = std::move(model); }

protected:
    void loadView() override;

private:
    std::shared_ptr<VXEffectViewModel> effectViewModel_;
};
