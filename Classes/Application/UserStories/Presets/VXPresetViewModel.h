/*
 * Declares the state behind the presets bar: a document it shares ownership of, layers it only
 * refers to weakly, and the notification handles tied to each. The handles are grouped by what
 * replaces them, so a change of layer can renew its own without disturbing those of the document.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Presets/VXPresetViewModelProtocol.h"

// The presets bar's model over one document. Main thread.
class VXPresetViewModel : public VXPresetViewModelProtocol, public std::enable_shared_from_this<VXPresetViewModel> {
public:
    ~VXPresetViewModel() override;

    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return mainModel_; }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override;
    // Re-reads the active layer from the current processor, or clears it when there is no
    // processor.
    void configure();

    std::shared_ptr<VXImageProcessorProtocol> imageProcessor() const override;
    bool isAnimating() const override;
    bool isPresetsVisible() const override;
    // No command of this system asks the bar to follow a preset's group on its own yet.
    bool isNeedValidatePresetGroup() const override { return false; }
    bool isFromOnboarding() const override;
    bool shouldUpdateThumbnails() const override;

    // May return null even after a layer was set, since the layer can die in the meantime; callers
    // must check.
    std::shared_ptr<VXIPLayer> activeLayer() const override { return activeLayer_.lock(); }
    void setActiveLayer(const std::shared_ptr<VXIPLayer>& layer) override;
    std::shared_ptr<VXIPLayer> transformLayer() const { return transformLayer_.lock(); }
    // Called from setActiveLayer with the processor's last texture layer, which need not be the
    // active layer.
    void setTransformLayer(const std::shared_ptr<VXIPLayer>& layer);
    const std::optional<std::string>& selectedPresetUUID() const override { return selectedPresetUUID_; }
    void selectPreset(const std::shared_ptr<VXPresetModelProtocol>& preset) override;
    void reactionPresetSelect() override;
    void reactionOverlayPresetButton() override;

private:
    VXEditorContext editor() const;
    void observeNotifications();
    void stopObservingNotifications();
    void observeProcessorUpdate();
    void tell(void (VXPresetViewModelObservingProtocol::*method)(VXPresetViewModelProtocol&));
    void tell(void (VXPresetViewModelObservingProtocol::*method)(VXPresetViewModelProtocol&, const ns::Notification&), const ns::Notification& n);
    // Checked by the callbacks that matter only for the processor in work.
    bool isWorkingProcessor() const;

    std::shared_ptr<VXMainModelProtocol> mainModel_;
    std::weak_ptr<VXIPLayer> activeLayer_;
    std::weak_ptr<VXIPLayer> transformLayer_;
    // Empty means no preset is selected. Written by selectPreset and by the active layer's preset
    // notifications.
    std::optional<std::string> selectedPresetUUID_;
    std::vector<ns::Observation> observations_;
    // Kept apart from observations_ because its callback removes it after the first update.
    ns::Observation processorUpdate_;
    // Tied to activeLayer_: cleared and refilled together with it.
    std::vector<ns::Observation> layerObservations_;
    ns::Observation transformObservation_;
};
