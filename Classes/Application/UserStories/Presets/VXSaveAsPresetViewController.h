#pragma once

#include <QPointer>
#include <memory>
#include <vector>

#include "Classes/Application/ViewModels/VXImageProcessorViewModel.h"
#include "Classes/Common/VXViewController.h"
#include "Classes/Common/Views/VXButton.h"

class VXEditorContext;

// The save-preset panel at the foot of the panel column.
class VXAdjustSavePresetProtocol : public virtual VXObject, public VXImageProcessorViewModelObserving {
public:
    static constexpr const char* protocolName = "VXAdjustSavePresetProtocol";
};

// One button that saves the active layer's filters as a new preset through the naming sheet;
// enabled while the active layer shows at least one filter. It follows the document's
// image-processor view model, and a new one when the document replaces it.
class VXSaveAsPresetViewController : public VXViewController, public VXAdjustSavePresetProtocol {
public:
    static constexpr int kHeight = 40;

    VXSaveAsPresetViewController();
    ~VXSaveAsPresetViewController() override;

    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override;
    std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() override;
    void setImageProcessorModel(const std::shared_ptr<VXImageProcessorViewModel>& model);
    const std::shared_ptr<VXImageProcessorViewModel>& imageProcessorModel() const { return imageProcessorModel_; }
    void didChangeFiltersCount(VXImageProcessorViewModel& model) override;
    void refresh();
    void onSaveButton();
    void createNewPreset(QWidget* sender);

    VXButton* saveButton() const { return saveButton_; }

protected:
    void loadView() override;

private:
    VXEditorContext editor() const;
    std::shared_ptr<VXImageProcessorViewModel> imageProcessorModel_;
    QPointer<VXButton> saveButton_;
};
