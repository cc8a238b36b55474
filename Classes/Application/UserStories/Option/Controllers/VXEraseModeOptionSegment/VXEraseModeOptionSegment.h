#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Common/VXViewController.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Service/Services/VXToolSettings.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXServices/Qt/VXFineTuneTextField.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryPause.h"

class VXAppStateService;
class VXEraseSettings;
class VXHistoryManagerProtocol;
class VXIPLayer;
class VXImageProcessorProtocol;
class VXSingleSliderPopoverController;

// The erase bar as the slot knows it: a container with no operations of its own.
class VXEraseModeProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXEraseModeProtocol";
};

// The option bar of erase mode (VXModeErase): the marking tools (brush, eraser for marks, polygonal
// lasso), the marking size, Clear, Erase and Done. Works on the flattened copy that erase mode
// installs as the app state's working processor; Done moves the newest erased picture into the
// document as one new layer and one history step. Made anew on every entry. Main thread only.
class VXEraseModeOptionSegment : public VXViewController, public VXEraseModeProtocol {
public:
    VXEraseModeOptionSegment();
    ~VXEraseModeOptionSegment() override;

    // The marking diameter: twice the erase brush radius. Set, it is held to [20, 200].
    double size() const;
    void setSize(double size);

    // Actions.
    void brushButtonClick(QWidget* sender);
    void eraseBrushButtonClick(QWidget* sender);
    void poligonButtonClick(QWidget* sender);
    void btnSizePressed(QWidget* sender);
    void clearButtonClick(QWidget* sender);
    void eraseButtonClick(QWidget* sender);
    void doneButtonClick(QWidget* sender);
    void touchBarErase();
    void touchBarApply();

    void validateEraseMode();
    void radiusDidChange();
    void appTransitChangeCheck(const ns::Notification& notification);
    void closeWithApply(bool apply);
    void completionWithApply(bool apply);
    // Object removal on the marks; nothing happens when nothing is marked. The completion, when
    // given, runs after a successful run instead of the trimming of older erased pictures.
    void applyEraseCompletion(std::function<void()> completion);

    std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() override;

    // Outlets.
    VXButton* brushButton() const { return brushButton_; }
    VXButton* eraseButton() const { return eraseButton_; }
    VXButton* poligonButton() const { return poligonButton_; }
    VXButton* sizeValueButton() const { return sizeValueButton_; }
    VXFineTuneTextField* sizeFineTuneTextField() const { return sizeFineTuneTextField_; }
    VXButton* clearButton() const { return clearButton_; }
    VXButton* runEraseButton() const { return runEraseButton_; }
    VXButton* applyButton() const { return applyButton_; }
    VXSingleSliderPopoverController* sliderPopoverController() const { return sliderPopoverController_; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    VXEditorContext editor() const;
    std::shared_ptr<VXAppStateService> appState() const;
    VXEraseSettings* eraseSettings() const;
    void showAlert(const std::string& title, const std::string& message) const;
    // The erase run's callbacks.
    void eraseDidSucceed(const std::shared_ptr<VXIPLayer>& layer, const std::shared_ptr<VXHistoryManagerProtocol>& history,
                         const std::function<void()>& completion);
    void eraseDidFail(const std::string& title, const std::string& message,
                      const std::shared_ptr<VXHistoryManagerProtocol>& history);
    void endSheetWhenBackgroundIsValid();
    // The newest erased picture of the copy: the top layer that is neither an adjustment layer
    // nor the copy's initial one.
    static std::shared_ptr<VXIPLayer> erasedResultOf(VXImageProcessorProtocol& copy);
    // The erased picture's file in the document history's resources, moved there (copied when
    // moving fails); none when it cannot be kept.
    static std::optional<std::string> keepErasedPicture(VXIPLayer& result, VXImageProcessorProtocol& copy,
                                                        VXHistoryManagerProtocol& target);

    QPointer<VXButton> brushButton_, eraseButton_, poligonButton_, sizeValueButton_;
    QPointer<VXButton> clearButton_, runEraseButton_, applyButton_;
    QPointer<VXFineTuneTextField> sizeFineTuneTextField_;
    // Set while the size popover is shown; the popover owns it.
    VXSingleSliderPopoverController* sliderPopoverController_ = nullptr;
    ns::Observation backgroundObservation_;
    // The mode's history stays paused from an erase run's step until the run has answered.
    std::unique_ptr<VXHistoryPause> runPause_;
    // Dropped with the bar: a popover may outlive it and must not reach back.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
