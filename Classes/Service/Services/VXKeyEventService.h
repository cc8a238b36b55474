#pragma once

#include <memory>
#include <vector>

#include "Classes/Service/Services/VXModeService.h"
#include "Classes/Common/VXUnicodeValues.h"

class VXKeyEventMainModelProtocol;
class VXUIReactionProtocol;

// Runs one key press for a document: as a hot key through the reaction, else through the
// built-in key actions. One instance per key press; main thread only.
class VXKeyEventService {
public:
    static bool executeWithMainModel(const std::shared_ptr<VXKeyEventMainModelProtocol>& mainModel,
                                     VXUnicodeValues values);
    explicit VXKeyEventService(const std::shared_ptr<VXKeyEventMainModelProtocol>& mainModel);

    bool handlingUnicodeValues(VXUnicodeValues values);

    // The backslash released with no modifier ends the quick compare its press began
    // (VXUIIdQuickCompareKeyUp to the reaction); true when it did.
    static bool quickCompareKeyUp(const std::shared_ptr<VXUIReactionProtocol>& reaction, VXUnicodeValues values);

    // The keys that keep working while the image is shown full screen.
    static const std::vector<VXUnicodeValues>& allowedUnicodeValues();
    static bool imageFullScreenAllowedUnicodeValues(VXUnicodeValues values);

    bool undoRedoActionForUnicodeValues(VXUnicodeValues v);
    bool infoActionForUnicodeValues(VXUnicodeValues v);
    bool invertMaskActionForUnicodeValues(VXUnicodeValues v);
    bool showHideClippingActionForUnicodeValues(VXUnicodeValues v);
    bool quickPreviewActionForUnicodeValues(VXUnicodeValues v);
    bool compareActionForUnicodeValues(VXUnicodeValues v);
    bool brushActionForUnicodeValues(VXUnicodeValues v);
    bool rotateActionForUnicodeValues(VXUnicodeValues v);
    bool showMaskActionForUnicodeValues(VXUnicodeValues v);
    bool selectLayersActionForUnicodeValues(VXUnicodeValues v);
    bool selectPresetActionForUnicodeValues(VXUnicodeValues v);
    bool showHidePanelsActionForUnicodeValues(VXUnicodeValues v);
    bool imageFullScreenActionForUnicodeValues(VXUnicodeValues v);
    bool batchProcessingActionForUnicodeValues(VXUnicodeValues v);
    bool drawingModeActionForUnicodeValues(VXUnicodeValues v);
    bool gradientModeActionForUnicodeValues(VXUnicodeValues v);
    bool radialGradientModeActionForUnicodeValues(VXUnicodeValues v);
    bool transformModeActionForUnicodeValues(VXUnicodeValues v);
    bool cloneModeActionForUnicodeValues(VXUnicodeValues v);
    bool eraseModeActionForUnicodeValues(VXUnicodeValues v);
    bool denoiseModeActionForUnicodeValues(VXUnicodeValues v);
    bool cropModeActionForUnicodeValues(VXUnicodeValues v);
    bool uiConfiguratorActionForUnicodeValues(VXUnicodeValues v);

    bool switchToMode(VXMode mode);

private:
    VXMode currentMode() const;
    bool isPhotoshopHost() const;
    std::weak_ptr<VXKeyEventMainModelProtocol> mainModel_;
};
