/*
 * Declares what a dispatcher of user-interface commands needs from a document as pure virtual
 * methods, so the dispatcher depends on this interface and not on a concrete document class. A
 * caller either hands a whole command over with its ns::Value, or reads state through a getter and
 * changes it through the matching setter or step method. Several signatures, such as appState()
 * and activeLayer(), also occur in the sibling protocols, so one override in a document that
 * implements them all answers for each. The virtual base keeps a single VXObject in such a
 * document.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Value.h"
#include "Platform/VXClasses/VXObject.h"

// Forward declarations are enough because these types appear here only behind shared_ptr; code
// that calls into one of the objects needs its full header.
class VXAppStateService;
class VXEffectParameterProtocol;
class VXHistoryManagerProtocol;
class VXIPLayer;
class VXTCropDescription;
class VXUIValidatorProtocol;

// What the user-interface reaction asks of a document: the commands the document performs
// itself, its app state with the tool and panel state, the tool settings, the crop, its
// processor's layers and effect parameters, and its windows. The document implements it.
class VXUIReactionMainModelProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXUIReactionMainModelProtocol";

    virtual std::shared_ptr<VXAppStateService> appState() = 0;
    virtual std::shared_ptr<VXUIValidatorProtocol> validator() = 0;
    // A shared pointer, so a caller that stores it keeps the history alive;
    // currentHistoryManager() of the top bar and touch bar protocols returns a raw pointer
    // instead, which must not outlive its owner.
    virtual std::shared_ptr<VXHistoryManagerProtocol> historyManager() = 0;

    // Commands the document performs itself.
    virtual void reactionVXUIIdCreateHDR(const ns::Value& object) = 0;
    virtual void reactionVXUIIdCancelHDR(const ns::Value& object) = 0;
    virtual void reactionVXUIIdPresetsFolder(const ns::Value& object) = 0;
    virtual void reactionVXUIIdWorkspacesFolder(const ns::Value& object) = 0;
    virtual void reactionVXUIIdFilterReset(const ns::Value& object) = 0;
    virtual void reactionVXUIIdMaskSubbarMenu(const ns::Value& object) = 0;
    virtual void reactionVXUIIdMaskEnable(const ns::Value& object) = 0;
    virtual void reactionVXUIIdMaskShow(const ns::Value& object) = 0;
    virtual void reactionVXUIIdMaskCreateLuminosity(const ns::Value& object) = 0;
    virtual void reactionVXUIIdMaskClear(const ns::Value& object) = 0;
    virtual void reactionVXUIIdMaskInvert(const ns::Value& object) = 0;
    virtual void reactionVXUIIdMaskFill(const ns::Value& object) = 0;
    virtual void reactionVXUIIdMaskCopy(const ns::Value& object) = 0;
    virtual void reactionVXUIIdMaskPaste(const ns::Value& object) = 0;
    virtual void reactionVXUIIdMaskDelete(const ns::Value& object) = 0;
    virtual void reactionVXUIIdBrushSubbarMenu(const ns::Value& object) = 0;
    virtual void reactionVXUIIdBrushContextMenu(const ns::Value& object) = 0;
    virtual void reactionVXUIIdBackspaceReaction(const ns::Value& object) = 0;
    virtual void reactionVXUIIdDoneReaction(const ns::Value& object) = 0;
    virtual void reactionVXUIIdResetReaction(const ns::Value& object) = 0;
    virtual void reactionVXUIIdPenAdjustRadius(const ns::Value& object) = 0;
    virtual void reactionVXUIIdPenAdjustOpacity(const ns::Value& object) = 0;
    // This reaction and the next take no value, unlike those above, so an implementation has only
    // its own state to decide by.
    virtual void reactionVXUIIdEnterReaction() = 0;
    virtual void reactionVXUIIdEscReaction() = 0;
    // Same signature as in VXShareMainModelProtocol, so a document implementing both needs only
    // one override.
    virtual void exportToImage() = 0;
    virtual void showWindows() = 0;
    virtual std::string originalImageName() = 0;

    // Tool and panel state of the app state.
    virtual void zoomWithType(int type) = 0;
    virtual void zoomWithPercent(double percent) = 0;
    virtual bool isFitToScreen() = 0;
    virtual bool singleViewMode() = 0;
    // There is no toggle for this flag: a toggling command reads singleViewMode() and passes the
    // negation, so a reading of false leads to a call with true. The compare and catalogue flags
    // below follow the same pattern.
    virtual void setSingleViewMode(bool on) = 0;
    virtual bool quickCompareEnabled() = 0;
    virtual void setQuickCompareEnabled(bool on) = 0;
    virtual bool compareEnabled() = 0;
    virtual void setCompareEnabled(bool on) = 0;
    virtual void collapseAllFilters() = 0;
    virtual void expandAllFilters() = 0;
    virtual bool isFilterCatalogVisible() = 0;
    virtual void setFilterCatalogVisible(bool visible) = 0;
    virtual void radialGradientToolInvertButtonClicked() = 0;
    virtual bool isImageFullScreen() = 0;
    virtual void setImageFullScreen(bool fullScreen) = 0;

    // Windows and the application.
    virtual bool mainWindowHasSheet() = 0;
    virtual void toggleCurrentWindowFullScreen() = 0;
    virtual void activateApplication() = 0;
    // No token is taken or returned, so endProgress() cannot say which beginProgress() it belongs
    // to.
    virtual void beginProgress(const std::string& title) = 0;
    virtual void endProgress() = 0;

    // Tool settings; they clamp and scale the steps.
    virtual int64_t brushDrawState() = 0;
    // The state is a plain integer, so the compiler does not check that it is one the tool knows;
    // the same holds for dodgeBurnSetState().
    virtual void brushSetDrawState(int64_t state) = 0;
    // The argument is a change, not a new radius, and nothing comes back. Whether a limit is
    // reached is asked through VXUIValidatorMainModelProtocol, for example with
    // brushIsBrushRadiusMax().
    virtual void brushChangeBrushRadiusWithStep(double step) = 0;
    virtual void brushChangeSoftnessWithStep(double step) = 0;
    virtual void brushChangeOpacityWithStep(double step) = 0;
    virtual void brushResetSettings() = 0;
    virtual void cloneChangeCloneBrushRadiusWithStep(double step) = 0;
    virtual void cloneChangeCloneSoftnessWithStep(double step) = 0;
    virtual void cloneResetSettings() = 0;
    virtual void eraseChangeEraseBrushRadiusWithStep(double step) = 0;
    virtual void eraseResetSettings() = 0;
    virtual void dodgeBurnChangeBrushRadiusWithStep(double step) = 0;
    virtual void dodgeBurnChangeSoftnessWithStep(double step) = 0;
    virtual int64_t dodgeBurnState() = 0;
    virtual void dodgeBurnSetState(int64_t state) = 0;

    // The crop mode settings: their description (nothing when there is none) and the object
    // their change notification names.
    virtual std::shared_ptr<VXTCropDescription> cropDescription() = 0;
    // An untyped address that serves for identity only: it can be compared or named as a
    // notification's object, but it keeps nothing alive.
    virtual const void* cropModeSettingsIdentity() = 0;

    // The image processor.
    virtual ns::Size canvasSize() = 0;
    virtual void setEditedLayer(const std::shared_ptr<VXIPLayer>& layer) = 0;
    // Returned by value, so a caller can loop over its own copy while the processor's list
    // changes, and the copy keeps the listed layers alive.
    virtual std::vector<std::shared_ptr<VXIPLayer>> layers() = 0;
    virtual std::shared_ptr<VXIPLayer> activeLayer() = 0;
    virtual void setActiveLayer(const std::shared_ptr<VXIPLayer>& layer) = 0;
    virtual std::shared_ptr<VXIPLayer> createOriginalImageLayerAtIndex(std::size_t index, const std::string& imageName) = 0;
    // Returns nothing, unlike createOriginalImageLayerAtIndex(): the layer arrives only through
    // the completion, so code that needs it belongs there, and whatever the completion captures
    // must still be valid when it runs.
    virtual void createBracketImageLayerAtIndex(std::size_t index, const std::string& layerName,
                                                const std::string& imageURL,
                                                std::function<void(std::shared_ptr<VXIPLayer>)> completion) = 0;
    // On the active layer; nothing when absent.
    virtual std::shared_ptr<VXEffectParameterProtocol> effectParameter(const std::string& parameterIdentifier,
                                                                       const std::string& effectIdentifier) = 0;
    // The active layer's effect of that identifier as the tab notification's object; null when absent.
    virtual const void* effectIdentity(const std::string& effectIdentifier) = 0;
};
