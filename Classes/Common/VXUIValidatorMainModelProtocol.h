#pragma once

#include <memory>

#include "Platform/VXClasses/VXObject.h"

class VXAppStateService;
class VXHistoryManagerProtocol;
class VXIPLayer;

// What the user-interface validator reads of a document: its app state and history, the export
// check, its processor's layers, and the panel flags and limits of the tool settings. The document
// implements it.
class VXUIValidatorMainModelProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXUIValidatorMainModelProtocol";

    virtual std::shared_ptr<VXAppStateService> appState() = 0;
    virtual std::shared_ptr<VXHistoryManagerProtocol> historyManager() = 0;
    virtual bool canExportToImage() = 0;

    // The image processor.
    virtual std::shared_ptr<VXIPLayer> activeLayer() = 0;
    virtual std::shared_ptr<VXIPLayer> editedLayer() = 0;
    virtual bool canEditLayer(const std::shared_ptr<VXIPLayer>& layer) = 0;
    virtual bool canReadMaskFromPasteboard() = 0;

    // Panel and tool state of the app state.
    virtual bool isZoomInAvailable() = 0;
    virtual bool isZoomOutAvailable() = 0;
    virtual bool isFilterCatalogVisible() = 0;
    virtual bool showMask() = 0;

    // Limits of the tool settings.
    virtual bool brushIsBrushRadiusMax() = 0;
    virtual bool brushIsBrushRadiusMin() = 0;
    virtual bool brushIsSoftnessMax() = 0;
    virtual bool brushIsSoftnessMin() = 0;
    virtual bool cloneIsCloneBrushRadiusMax() = 0;
    virtual bool cloneIsCloneBrushRadiusMin() = 0;
    virtual bool cloneIsCloneSoftnessMax() = 0;
    virtual bool cloneIsCloneSoftnessMin() = 0;
    virtual bool eraseIsEraseBrushRadiusMax() = 0;
    virtual bool eraseIsEraseBrushRadiusMin() = 0;
    virtual bool dodgeBurnIsBrushRadiusMax() = 0;
    virtual bool dodgeBurnIsBrushRadiusMin() = 0;
    virtual bool dodgeBurnIsSoftnessMax() = 0;
    virtual bool dodgeBurnIsSoftnessMin() = 0;
};
