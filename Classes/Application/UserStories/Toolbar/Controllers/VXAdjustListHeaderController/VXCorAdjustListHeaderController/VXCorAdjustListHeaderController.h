#pragma once

#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustListHeaderController/VXAdjustListHeaderController.h"

// This product's filter header: buttons instead of click recognisers, a reset button, an arrow
// for the expanded state, and the reset and enable buttons only while the pointer is over the
// filter (a disabled filter keeps its enable button).
class VXCorAdjustListHeaderController : public VXAdjustListHeaderController {
public:
    static constexpr double kHeight = 39;
    VXCorAdjustListHeaderController();

    QSizeF preferredContentSize() const override { return {0, kHeight}; }
    void setExpanded(bool expanded) override;
    bool expanded() const { return expanded_; }
    // The filter's layer is the active layer's last or first.
    bool isLastFilter() const;
    bool isFirstFilter() const;

    VXAbstractButton* resetButton() const { return resetButton_; }
    QLabel* expandImageView() const { return expandImageView_; }
    const QString& expandImageName() const { return expandImageName_; }

    void validateMouseOverButtonsWithStatus(bool hovered);
    void btnEnablePressed();
    void resetAction();
    void setMenuShown(bool) {}

protected:
    void loadView() override;
    void viewDidLoad() override;
    void layoutRow() override;
    void handleChangesOnMain() override;
    bool usesClickRecognizers() const override { return false; }

private:
    QPointer<VXAbstractButton> resetButton_;
    QPointer<QLabel> expandImageView_;
    QString expandImageName_;
    bool expanded_ = false;
};
