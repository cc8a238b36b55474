#pragma once

#include <QPointer>
#include <memory>
#include <vector>

#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXCustomEffectViewController/VXCustomEffectViewController.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Platform/VXServices/Qt/VXLocalizedTextField.h"

class VXIPEffect;

// The lens-correction and transform panel that slides in over the filter list in the modes
// VXModeFilterLensCorrection and VXModeFilterTransform: the controls of the first (lens) or last
// (transform) parameter group of the develop layer's lens-correction effect under a title, a
// reset button and the mode's Done button. Both groups' controls are made once and re-bound when
// a later picture's develop layer comes. Main thread only.
class VXLensAndTransformAdjustVC : public VXCustomEffectViewController {
public:
    static constexpr double kHeight = 212;
    using Controllers = std::vector<std::shared_ptr<VXParamViewController>>;

    VXLensAndTransformAdjustVC();
    ~VXLensAndTransformAdjustVC() override;

    QSizeF preferredContentSize() const override { return {0, kHeight}; }
    void setViewModel(const std::shared_ptr<VXEffectViewModel>& viewModel) override;
    std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() override;

    // The lens-correction effect of the view model's (develop) layer, and its first and last
    // parameter groups.
    std::shared_ptr<VXIPEffect> lensCorrectionEffect() const;
    std::vector<std::shared_ptr<VXIPParameter>> lensParams() const;
    std::vector<std::shared_ptr<VXIPParameter>> transformParams() const;

    const Controllers& lensVCs() const { return lensVCs_; }
    const Controllers& transformVCs() const { return transformVCs_; }
    QWidget* lensContainer() const { return lensContainer_; }
    QWidget* transformContainer() const { return transformContainer_; }
    QWidget* adjustersContainer() const { return adjustersContainer_; }
    VXLocalizedTextField* titleLabel() const { return titleLabel_; }
    VXAbstractButton* resetButton() const { return resetButton_; }
    VXAbstractButton* doneButton() const { return doneButton_; }

    void configureControllers();
    void configureContainers();
    static void configureParamsContainer(QWidget* container, const Controllers& controllers);
    void validateViewToShow();
    void validateTitleLabel();
    void showLensController();
    void showTransformController();
    void appTransitPostEntered(const ns::Notification& notification);
    void resetButtonClicked();
    // Hands the sender's user-interface identifier to the document's reaction dispatcher.
    void onReaction(QWidget* sender);
    void reset();

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    // Re-binds the controls to the group's parameters, or makes them anew when the group has
    // another number of parameters than there are controls.
    void configureGroupControllers(Controllers& controllers, QWidget* container,
                                   const std::vector<std::shared_ptr<VXIPParameter>>& params, bool allGetCallback);
    std::function<void(bool)> highlightedCallback();
    VXMode currentMode() const;
    void embed(QWidget* content);

    QPointer<QWidget> adjustersContainer_;
    QPointer<VXLocalizedTextField> titleLabel_;
    QPointer<QWidget> lensContainer_;
    QPointer<QWidget> transformContainer_;
    QPointer<VXAbstractButton> resetButton_;
    QPointer<VXAbstractButton> doneButton_;
    Controllers lensVCs_;
    Controllers transformVCs_;
};
