#pragma once

#include <memory>
#include <vector>

#include "Classes/Application/ViewModels/VXImageProcessorViewModel.h"
#include "Classes/Common/VXViewController.h"

class VXButton;
class VXDocument;

// The small panel at the foot of the adjustment column: one button that saves the active layer's
// filters as a new preset through the naming sheet. The button is enabled only while the active
// layer shows filters.
class VXSaveAsPresetViewController : public VXViewController, public VXImageProcessorViewModelObserving {
public:
    static constexpr int kHeight = 34;

    VXSaveAsPresetViewController() = default;
    ~VXSaveAsPresetViewController() override;

    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override;
    std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() override;
    void didChangeFiltersCount(VXImageProcessorViewModel& model) override;
    void createNewPreset();
    VXButton* saveButton() const { return saveButton_; }

protected:
    void loadView() override;

private:
    VXDocument* document() const;
    void bindToModel();
    void refresh();

    std::shared_ptr<VXImageProcessorViewModel> imageProcessorModel_;
    VXButton* saveButton_ = nullptr;
};
