#pragma once

#include <QColor>
#include <QPointer>
#include <optional>
#include <memory>

#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXCustomEffectViewController/VXCustomEffectViewController.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"

class QWidget;
class VXAppStateService;
class VXFilterSettingsProtocol;

// A custom panel with an operation button that enters a filter-tool mode of the app state for
// its effect (an on-canvas control) and leaves it again: the button follows every transition,
// and the mode ends when the active layer changes outside the mask modes or an undo leaves the
// panel's layer outside the active layer. Main thread only.
class VXSegmentModeEffectViewController : public VXCustomEffectViewController {
public:
    ~VXSegmentModeEffectViewController() override;

    // The mode the button enters, and a new tool-settings object of that mode (the two-colour
    // and adjustable-gradient modes hand the effect to the active filter model instead).
    virtual VXMode modeForEffect() const = 0;
    virtual std::shared_ptr<VXFilterSettingsProtocol> makeEffectSettings() const = 0;

    void setViewModel(const std::shared_ptr<VXEffectViewModel>& viewModel) override;
    std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() override;

    VXAbstractButton* operationButton() const { return operationButton_; }
    // The button's action, after its pushed state was switched by the click.
    virtual void onOperation(VXAbstractButton* button);
    void closeOperation();
    virtual bool shouldEnableOperationButton() const;

    virtual void appTransitStart(const ns::Notification& notification);
    void activeLayerDidChange(const ns::Notification& notification);
    virtual void historyCurrentLevelDidChange(const ns::Notification& notification);

protected:
    // A push button wired to onOperation, made for the subclass's layout.
    VXAbstractButton* makeOperationButton(QWidget* parent);
    // Wires any push button of the layout to onOperation.
    void wireOperationButton(VXAbstractButton* button);
    std::shared_ptr<VXAppStateService> appState() const;
    // The settings the button hands to the mode: by default a new one each time, with the
    // panel's effect and layer.
    virtual std::shared_ptr<VXFilterSettingsProtocol> settingsForOperation();
    static bool usesTopBottomEffect(VXMode mode) { return mode == VXModeBiColor || mode == VXModeAdjGradient; }
    // Whether the running mode's settings (or top-bottom effect) are this panel's effect.
    bool modeIsThisPanels() const;
    // The pipette's sampled colour when its hot spot lies on the canvas (x from 0 up to but not
    // including the width, y likewise); none otherwise, and the pipette stays on.
    std::optional<QColor> pickedColorOnCanvas() const;

private:
    void stopObservingHistory() { historyObservation_.remove(); }
    QPointer<VXAbstractButton> operationButton_;
    ns::Observation historyObservation_;
};
