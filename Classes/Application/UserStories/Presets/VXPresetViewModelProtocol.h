#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Classes/Common/VXContentProtocol.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/VXAbstractModel.h"

class VXIPLayer;
class VXImageProcessorProtocol;
class VXPresetModelProtocol;
class VXPresetViewModelProtocol;

// What the presets bar hears from its model; the model turns the document's, the processor's,
// the layers' and the app state's notifications into these calls. Main thread.
class VXPresetViewModelObservingProtocol : public virtual VXModelObserver {
public:
    using Model = VXPresetViewModelProtocol;
    virtual void presetPanelVisibilityChanged(Model&) {}
    virtual void processorImageDidLoad(Model&) {}
    virtual void processorDidUpdate(Model&) {}
    virtual void layerArrangementDidChange(Model&) {}
    virtual void processorDidChangeActiveLayer(Model&) {}
    virtual void historyStateDidRestore(Model&, const ns::Notification&) {}
    virtual void cropDescriptionDidChange(Model&) {}
    virtual void orientationDidChange(Model&) {}
    virtual void adjustPresetsVisibility(Model&, const ns::Notification&) {}
    virtual void leftOrRightArrowDidPress(Model&, const ns::Notification&) {}
    virtual void showGroupsPopover(Model&) {}
    virtual void workingProcessorDidChange(Model&) {}
    virtual void selectPresetByIndexNotification(Model&, const ns::Notification&) {}
    virtual void selectPresetByGroupIDNotification(Model&, const ns::Notification&) {}
    virtual void layerPresetDidChange(Model&, const ns::Notification&) {}
    virtual void layerDidChangeScaleTexture(Model&) {}
    virtual void layerPresetAmountDidChange(Model&) {}
    virtual void layerDidChangeTransform(Model&) {}
};

// The model of the presets bar: the document it shows, the selected preset and the questions
// that decide whether thumbnails may render.
class VXPresetViewModelProtocol : public VXContentProtocol, public VXAbstractModel {
public:
    static constexpr const char* protocolName = "VXPresetViewModelProtocol";
    virtual std::shared_ptr<VXImageProcessorProtocol> imageProcessor() const = 0;
    virtual bool isAnimating() const = 0;
    virtual bool isPresetsVisible() const = 0;
    virtual bool isNeedValidatePresetGroup() const = 0;
    virtual bool isFromOnboarding() const = 0;
    virtual bool shouldUpdateThumbnails() const = 0;
    bool allowThumbnailUpdating() const { return isPresetsVisible() && shouldUpdateThumbnails(); }

    virtual std::shared_ptr<VXIPLayer> activeLayer() const = 0;
    virtual void setActiveLayer(const std::shared_ptr<VXIPLayer>& layer) = 0;
    virtual const std::optional<std::string>& selectedPresetUUID() const = 0;
    virtual void selectPreset(const std::shared_ptr<VXPresetModelProtocol>& preset) = 0;
    // The bar's two commands, through the document.
    virtual void reactionPresetSelect() = 0;
    virtual void reactionOverlayPresetButton() = 0;
};
