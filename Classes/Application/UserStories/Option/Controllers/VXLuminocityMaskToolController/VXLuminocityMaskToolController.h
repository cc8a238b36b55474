#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Classes/Application/UserStories/Toolbar/Views/VXNumbersBarView.h"
#include "Classes/Common/VXViewController.h"
#include "Classes/Common/Views/VXButton.h"
#include "Platform/VXServices/Qt/VXSView.h"

// One luminosity zone: a grey patch with its number on a button that switches the zone on and
// off. Zones 0 and 1, the darkest, get a thin border so that they stand out from the panel.
class VXLuminocityMaskCell : public VXSView {
public:
    static constexpr int kWidth = 24;

    explicit VXLuminocityMaskCell(QWidget* parent = nullptr);

    int64_t number() const { return number_; }
    void setNumber(int64_t number);
    // Made on first use, filling the cell.
    VXButton* button();
    void setAction(std::function<void(VXLuminocityMaskCell*)> action) { action_ = std::move(action); }
    bool isSelected() { return button()->isPushed(); }
    void setSelected(bool selected);
    QColor borderColor() const { return borderColor_; }
    QSize sizeHint() const override { return {kWidth, QWidget::sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int64_t number_ = 0;
    QColor titleColor_;
    QColor borderColor_;
    QPointer<VXButton> button_;
    std::function<void(VXLuminocityMaskCell*)> action_;
};

// The eleven luminosity zones in a row, 24 points each with 2 between them (284 wide), black to
// white. Nothing is selected at first.
class VXLuminocityMaskNumbersBarView : public VXNumbersBarView {
public:
    static constexpr int kZoneButtonWidth = 24, kGap = 2;

    explicit VXLuminocityMaskNumbersBarView(QWidget* parent = nullptr);

    void positionCells() override;
    void cellPressed(VXLuminocityMaskCell* cell);
    void selectAll();
    std::vector<QWidget*> selectedCells() const override;
    std::vector<VXLuminocityMaskCell*> zoneCells() const;
    // The numbers of the selected zones, in zone order.
    std::vector<int64_t> enabledNumbers() const;
    // Selects exactly the zones named; numbers that name no zone are ignored.
    void setEnabledNumbers(const std::vector<int64_t>& numbers);
};

class VXLuminocityMaskToolController;

// What Apply and Cancel of the zone panel do is its delegate's.
class VXLuminocityMaskToolControllerDelegate {
public:
    virtual ~VXLuminocityMaskToolControllerDelegate() = default;
    virtual void luminocityMaskToolApplyButtonClicked(VXLuminocityMaskToolController*) {}
    virtual void luminocityMaskToolCancelButtonClicked(VXLuminocityMaskToolController*) {}
};

// The luminosity zone panel: the zone bar, a show-mask switch, select all, Apply and Cancel.
class VXLuminocityMaskToolController : public VXViewController {
public:
    VXLuminocityMaskToolController();

    bool showMaskEnabled() const { return showMaskEnabled_; }
    void setShowMaskEnabled(bool enabled);
    std::weak_ptr<VXLuminocityMaskToolControllerDelegate> delegate;

    void applyButtonClicked(QWidget* sender);
    void cancelButtonClicked(QWidget* sender);
    void showMaskButtonClicekd(QWidget* sender);
    void selectAllZonesClicked(QWidget* sender);
    void numbersBarCellClicked(QWidget* sender);

    VXButton* showMaskButton() const { return showMaskButton_; }
    VXButton* applyButton() const { return applyButton_; }
    VXButton* cancelButton() const { return cancelButton_; }
    VXButton* selectAllButton() const { return selectAllButton_; }
    VXLuminocityMaskNumbersBarView* numbersBarView() const { return numbersBarView_; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    // The zones' visibility follows nothing yet: no mask takes zones.
    void validateZonesVisibility() {}

    bool showMaskEnabled_ = false;
    QPointer<VXButton> showMaskButton_, applyButton_, cancelButton_, selectAllButton_;
    QPointer<VXLuminocityMaskNumbersBarView> numbersBarView_;
};
