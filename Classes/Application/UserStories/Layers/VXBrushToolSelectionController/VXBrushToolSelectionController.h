#pragma once

#include <memory>

#include "Classes/Common/VXContentProtocol.h"
#include "VXSharedClasses/VXASuperMenu.h"

class VXIPLayer;
class QWidget;

// The menu that chooses how a layer's mask is made: brush, radial or gradient mask (each a mode
// of the app state, the item's tag), or a luminosity mask made from the image. Shown by the
// brush and gradient bars for the edited layer and by a layer row for its own layer. Document
// and layer are held weakly.
class VXBrushToolSelectionController : public VXASuperMenu, public VXContentProtocol {
public:
    static std::shared_ptr<VXBrushToolSelectionController> selectionControllerWithMainModel(
        const std::shared_ptr<VXMainModelProtocol>& mainModel);
    static std::shared_ptr<VXBrushToolSelectionController> selectionControllerWithMainModel(
        const std::shared_ptr<VXMainModelProtocol>& mainModel, const std::shared_ptr<VXIPLayer>& layer);

    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return mainModel_.lock(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override { mainModel_ = model; }
    // None: the processor's edited layer.
    std::shared_ptr<VXIPLayer> representedLayer() const { return representedLayer_.lock(); }
    void setRepresentedLayer(const std::shared_ptr<VXIPLayer>& layer) { representedLayer_ = layer; }

    // Enables the mode and luminosity items and checks the one of the current mode.
    bool validateMenuItem(VXSuperMenuItem& item);
    void changeModeAction(VXSuperMenuItem& item);
    void luminosityMaskAction(VXSuperMenuItem& item);
    // Shows the menu anchored at the control.
    void show(QWidget* sender);

private:
    std::weak_ptr<VXMainModelProtocol> mainModel_;
    std::weak_ptr<VXIPLayer> representedLayer_;
};
