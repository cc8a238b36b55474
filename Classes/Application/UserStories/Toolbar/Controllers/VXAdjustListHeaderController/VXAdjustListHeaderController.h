#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

#include "Classes/Application/UserStories/Layers/VXMaskPreviewController/VXMaskPreviewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustListHeaderController/VXAdjustListHeaderProtocol.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustListHeaderController/VXAdjustListHeaderViewModel.h"

#include <QLabel>
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Classes/Common/Views/VXBackgroundView.h"
class VXBrushToolSelectionController;

// The header row of one filter: its name, enable and brush buttons, the expand button, the lock
// image, the selection border and the mask preview, all drawn from the header view model. Clicks
// on the row, the name, the brush and the enable button go to the view model; so do a right
// click and a Control-click (the context menu). Made by the injector; main thread.
class VXAdjustListHeaderController : public VXMaskPreviewController,
                                     public VXAdjustListHeaderProtocol,
                                     public VXAdjustListHeaderViewModelObserving,
                                     public VXAbstractViewModelObserver {
public:
    static constexpr double kHeight = 37;
    static constexpr double kNameLeadingWithMask = 26, kNameLeading = 1;
    static constexpr double kNameSpaceHovered = 6, kNameSpace = 17;

    explicit VXAdjustListHeaderController(const std::string& nibName = "VXAdjustListHeaderController");
    ~VXAdjustListHeaderController() override;

    static QColor nameDefaultFontColor();
    static QColor nameSelectedFontColor();

    const std::shared_ptr<VXAdjustListHeaderViewModel>& viewModel() const { return viewModel_; }
    void setHeaderViewModel(const std::shared_ptr<VXAdjustListHeaderViewModel>& viewModel) override;
    std::string representedObjectIdentifier() const override;
    void updateBorderHidden(bool hidden, const std::string& borderBackgroundImage) override;
    ns::ViewController& headerViewController() override { return *this; }
    QSizeF preferredContentSize() const override { return {0, kHeight}; }

    void viewModelDidChange(VXAbstractViewModel&) override;
    void filterHeaderViewModelHasChanges(VXAdjustListHeaderViewModel&) override;
    void filterHeaderViewModelMaskScheduleUpdate(VXAdjustListHeaderViewModel&) override { scheduleMaskPreviewUpdate(); }
    void filterHeaderViewModelShowBrushMenu(VXAdjustListHeaderViewModel&) override;

    // Outlets.
    VXAbstractButton* nameButton() const { return nameButton_; }
    VXAbstractButton* enableButton() const { return btnEnable_; }
    VXAbstractButton* brushButton() const { return brushButton_; }
    VXAbstractButton* expandButton() const { return expandButton_; }
    VXBackgroundView* selectedBorderView() const { return selectedBorderView_; }
    VXBackgroundView* backgroundView() const { return backgroundView_; }
    QLabel* lockImageView() const { return lockImageView_; }
    double nameButtonLeading() const { return nameButtonLeading_; }
    const std::shared_ptr<VXBrushToolSelectionController>& brushToolsPopover() const { return brushToolsPopover_; }

    void clickOnHeader();
    void clickOnName();
    void clickOnBrush();
    void clickOnEnable();
    // A press on the row: the context menu for a right or Control-click (true: taken).
    bool contextPress(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

protected:
    void loadView() override;
    void viewDidLoad() override;
    // Lays out the buttons the base makes; the product adds its own.
    virtual void layoutRow();
    virtual void handleChangesOnMain();
    // The base clicks through its recognisers; the product through button actions.
    virtual bool usesClickRecognizers() const { return true; }
    void setupMaskPreview();
    void setupNameButton();
    void updateNameButtonFontColor();
    bool handleEvent(QObject* watched, QEvent* event);

    QPointer<VXBackgroundView> backgroundView_, shadowBackgroundView_, selectedBorderView_;
    QPointer<VXAbstractButton> nameButton_, btnEnable_, expandButton_, brushButton_;
    QPointer<QLabel> lockImageView_;
    double nameButtonLeading_ = kNameLeading;

private:
    void observe();
    std::shared_ptr<VXAdjustListHeaderViewModel> viewModel_;
    std::shared_ptr<VXBrushToolSelectionController> brushToolsPopover_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
