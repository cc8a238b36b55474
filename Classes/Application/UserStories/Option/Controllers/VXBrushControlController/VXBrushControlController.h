#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXViewController.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Platform/VXServices/Qt/VXLocalizedTextField.h"

class VXAppStateService;
class VXBaseSettings;

// The view the brush panel is laid out in: when the pointer leaves it the canvas builds its
// brush cursor again.
class VXBrushControlView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void leaveEvent(QEvent* event) override;
};

// A panel of brush controls: diameter, softness and opacity sliders, eighteen presets that set
// all three at once, and the two pen-pressure switches. Works on the mask brush, or on the
// clone-and-stamp brush when the document was in clone mode as the panel loaded. Main thread.
class VXBrushControlController : public VXViewController {
public:
    static constexpr int nRows = 3, nCols = 6;
    // Diameters by row from the bottom, softness by column.
    static constexpr std::array<int, 3> kRowSize{75, 150, 270};
    static constexpr std::array<int, 6> kColSoftness{0, 25, 75, 0, 25, 75};

    VXBrushControlController();

    bool cloneAndStampMode() const { return cloneAndStampMode_; }
    VXBaseSettings* currentSettings() const { return currentSettings_; }

    void buttonPushed(VXButton* sender);
    void penPressureRadiusButtonClick(QWidget* sender);
    void penPressureOpacityButtonClick(QWidget* sender);
    void setBrushRadius(double radius);
    void setSoftness(double softness);
    void setOpacity(double opacity);
    void validateSlidersValues();
    void deselectButtonExcept(VXButton* button);
    void brushSettingsDidChange();

    std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() override;

    // Outlets.
    VXVelmoraSliderView* brushRadiusSlider() const { return brushRadiusSlider_; }
    VXVelmoraSliderView* softnessSlider() const { return softnessSlider_; }
    VXVelmoraSliderView* opacitySlider() const { return opacitySlider_; }
    QWidget* buttonsView() const { return buttonsView_; }
    VXLocalizedTextField* textFieldPenPressure() const { return textFieldPenPressure_; }
    VXButton* penAdjustRadiusButton() const { return penAdjustRadiusButton_; }
    VXButton* penAdjustOpacityButton() const { return penAdjustOpacityButton_; }
    // In creation order: index 6 x row + column, row 0 at the top.
    const std::vector<QPointer<VXButton>>& buttons() const { return buttons_; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    VXEditorContext editor() const;
    void configureSlider(VXVelmoraSliderView* slider, void (VXBrushControlController::*setter)(double), bool halve);
    void makePresetButtons();
    void showPushed(VXButton* button, bool pushed);

    bool cloneAndStampMode_ = false;
    // Owned by the app state, which is kept here as long as the panel.
    std::shared_ptr<VXAppStateService> state_;
    VXBaseSettings* currentSettings_ = nullptr;
    QPointer<VXVelmoraSliderView> brushRadiusSlider_, softnessSlider_, opacitySlider_;
    QPointer<QWidget> buttonsView_;
    QPointer<VXLocalizedTextField> textFieldPenPressure_;
    QPointer<VXButton> penAdjustRadiusButton_, penAdjustOpacityButton_;
    std::vector<QPointer<VXButton>> buttons_;
    // The cell pictures of each preset: released and pushed.
    std::vector<std::pair<QImage, QImage>> pictures_;
};
