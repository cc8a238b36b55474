#pragma once

#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Common/VXViewController.h"
#include "Classes/Common/Views/VXButton.h"

class VXAppStateService;
class VXBrushToolSelectionController;
class VXIPLayer;
class VXMaskProtocol;

// The option bar of the gradient mask (VXModeGradient). It remembers the edited layer's mask as it was
// when that layer became the edited one, puts the gradient into the layer when the mode is left
// or another layer is to be edited (one history step each time), and Reset brings the remembered
// mask back. Main thread only.
class VXGradientModeController : public VXViewController {
public:
    VXGradientModeController();
    ~VXGradientModeController() override;

    // The app state: it hears the radial bar's invert button.
    std::shared_ptr<VXAppStateService> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<VXAppStateService>& delegate) { delegate_ = delegate; }

    void apply();
    void cancelGradient();
    virtual std::string modeApplyHistoryName() const { return "Gradient Mask: Apply"; }
    // The picture of the mask tool on the chooser's button.
    virtual std::string toolImageName() const { return "gradient_mask"; }

    // Actions.
    void onReaction(QWidget* sender);
    void selectBrushToolButtonClicked(QWidget* sender);
    void onReset();
    void applyButtonClicked(VXButton* sender);

    // Handlers.
    void layerUpdated();
    void appTransitPreEscape();
    void brushSettingsShowMaskDidChange();

    std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() override;

    const std::shared_ptr<VXIPLayer>& layer() const { return layer_; }
    const std::shared_ptr<VXMaskProtocol>& mask() const { return mask_; }
    VXButton* showMaskButton() const { return showMaskButton_; }
    VXButton* applyButton() const { return applyButton_; }
    VXButton* resetButton() const { return resetButton_; }
    VXButton* brushButton() const { return brushButton_; }
    VXBrushToolSelectionController* brushToolSelectionController();

protected:
    explicit VXGradientModeController(const std::string& name);
    void loadView() override;
    void viewDidLoad() override;
    // Where a subclass adds its own controls, before Reset and Apply.
    virtual void addToolControls(QWidget*, class QHBoxLayout*) {}
    VXEditorContext editor() const;

private:
    std::weak_ptr<VXAppStateService> delegate_;
    QPointer<VXButton> brushButton_, showMaskButton_, resetButton_, applyButton_;
    std::shared_ptr<VXIPLayer> layer_;
    std::shared_ptr<VXMaskProtocol> mask_;
    std::shared_ptr<VXBrushToolSelectionController> brushToolSelectionController_;
};

// The radial mask's bar (VXModeRadial): the same, and an invert button for the canvas's gradient.
class VXRadialGradientModeController : public VXGradientModeController {
public:
    VXRadialGradientModeController();
    std::string modeApplyHistoryName() const override { return "Radial Mask: Apply"; }
    std::string toolImageName() const override { return "radial_mask"; }
    void invertButtonClicked(VXButton* sender);
    VXButton* invertButton() const { return invertButton_; }

protected:
    void addToolControls(QWidget* root, QHBoxLayout* row) override;

private:
    QPointer<VXButton> invertButton_;
};
