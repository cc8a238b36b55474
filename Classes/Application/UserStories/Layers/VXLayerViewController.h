#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Layers/VXMaskPreviewController/VXMaskPreviewController.h"
#include "Platform/AppKit/Qt/ScreenColorSpace.h"
#include "Platform/Foundation/NotificationCenter.h"

class QLabel;
class QLineEdit;
class VXButton;
class VXIPLayer;
class VXLayerListViewController;
class VXLayerMenuController;
namespace ns {
class Operation;
}

// What a row shows of its layer, told to the row only when something changed.
class VXLayerViewModel {
public:
    struct Flags {
        bool enabled = false, actived = false, selected = false, edited = false, isInitialLayer = false;
        bool isOverLayerStateView = false, isOverBrushButton = false;
        bool operator==(const Flags&) const = default;
    };
    explicit VXLayerViewModel(std::function<void()> onChange) : onChange_(std::move(onChange)) {}

    void setEditor(const VXEditorContext& editor);
    void setLayer(const std::shared_ptr<VXIPLayer>& layer);
    std::shared_ptr<VXIPLayer> layer() const { return layer_.lock(); }
    const Flags& flags() const { return flags_; }
    void setOverLayerStateView(bool over);
    void setOverBrushButton(bool over);
    // Reads the layer and the processor again; tells the row when a flag changed.
    void refresh();

private:
    Flags read() const;
    void observe();

    VXEditorContext editor_;
    std::weak_ptr<VXIPLayer> layer_;
    Flags flags_;
    std::function<void()> onChange_;
    std::vector<ns::Observation> observations_;
};

// One row of the layers list: the name (editable in place), the preview of an image layer or the
// settings mark of an adjustment layer, the mask thumbnail, the show/hide toggle, the brush button
// and the layer menu on a right click.
class VXLayerViewController : public VXMaskPreviewController {
public:
    VXLayerViewController();
    ~VXLayerViewController() override;

    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override;
    void setDelegate(VXLayerListViewController* list) { delegate_ = list; }
    void setLayer(const std::shared_ptr<VXIPLayer>& layer);
    // Part of the list's multi-selection, or the processor's active layer.
    bool selected() const;
    void setSelected(bool selected);
    std::shared_ptr<VXLayerMenuController> menuController();

    // Actions of the row's controls.
    void onBrush();
    void toggleEnabled();
    void endTextEditing();
    void beginRenaming();
    void renameOnDoubleClick();
    void showContextMenu();

    // What the row shows, for the panel and its tests.
    VXButton* disableStateButton() const { return disableStateButton_; }
    VXButton* brushButton() const { return brushButton_; }
    QLineEdit* layerNameField() const { return layerNameField_; }
    QLabel* imageLayerPreview() const { return preview_; }
    QLabel* settingsMark() const { return settings_; }
    QWidget* backgroundView() const { return background_; }
    int backgroundBorderWidth() const { return borderWidth_; }
    const VXLayerViewModel& layerViewModel() const { return model_; }
    // The fit size of the image-layer preview: 19 × 15, turned for orientations above 4.
    static std::pair<int, int> previewFitSize(uint64_t orientation);

protected:
    void loadView() override;

private:
    VXEditorContext editor() const;
    void updateWithModel();
    void validateActiveLayer();
    void validateLayerNameField();
    void updateImageLayerPreview();

    void observeMask(const std::shared_ptr<VXIPLayer>& layer);
    void validateMaskImageView();

    VXLayerListViewController* delegate_ = nullptr;
    bool selected_ = false;
    int borderWidth_ = 0;
    VXLayerViewModel model_;
    std::shared_ptr<VXLayerMenuController> menuController_;
    std::shared_ptr<ns::Operation> previewOperation_;
    std::vector<ns::Observation> layerObservations_;
    ns::Observation maskObservation_;
    ns::Observation activeObservation_;
    QWidget* background_ = nullptr;
    QLineEdit* layerNameField_ = nullptr;
    QLabel* preview_ = nullptr;
    std::unique_ptr<ns::ScreenProfileWatch> previewProfileWatch_;  // the picture follows its screen's profile
    QLabel* settings_ = nullptr;
    VXButton* disableStateButton_ = nullptr;
    VXButton* brushButton_ = nullptr;
};
