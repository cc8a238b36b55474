#pragma once

#include <memory>

#include "Platform/VXClasses/VXObject.h"

class VXAppStateService;
class VXHistoryManagerProtocol;
class VXUIReactionProtocol;

// What the keyboard shortcuts need of a document: its app state, reaction and history, its
// windows, its processor's few key actions, and the tool and panel state the keys toggle or step.
// The document implements it.
class VXKeyEventMainModelProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXKeyEventMainModelProtocol";

    virtual std::shared_ptr<VXAppStateService> appState() = 0;
    virtual std::shared_ptr<VXUIReactionProtocol> reaction() = 0;
    virtual VXHistoryManagerProtocol* currentHistoryManager() = 0;

    // Windows: the app state's current window, the key window's first responder, progress sheets.
    virtual bool hasCurrentWindow() = 0;
    virtual bool isCurrentWindowKey() = 0;
    virtual bool isFirstResponderTextView() = 0;
    virtual bool isProgressActiveOnCurrentWindow() = 0;
    virtual bool mainWindowHasSheet() = 0;

    // The image processor.
    virtual bool canEditActiveLayer() = 0;
    // 0 rotates left, 1 right.
    virtual void rotateFlip(int direction) = 0;
    virtual void invertEditedLayerMask() = 0;

    // Tool and panel state of the app state.
    virtual bool isImageInfoAvailable() = 0;
    virtual void setImageInfoAvailable(bool available) = 0;
    virtual void toggleClippedPixels() = 0;
    virtual bool isImageFullScreen() = 0;
    virtual void setImageFullScreen(bool fullScreen) = 0;
    virtual bool showMask() = 0;
    virtual void setShowMask(bool show) = 0;

    // Steps of the tool settings; the settings clamp and scale them.
    virtual void brushChangeSoftnessWithStep(double step) = 0;
    virtual void brushChangeBrushRadiusWithStep(double step) = 0;
    virtual void cloneChangeCloneSoftnessWithStep(double step) = 0;
    virtual void cloneChangeCloneBrushRadiusWithStep(double step) = 0;
    virtual void eraseChangeEraseBrushRadiusWithStep(double step) = 0;
    virtual void dodgeBurnChangeStrengthWithStep(double step) = 0;
    virtual void dodgeBurnChangeBrushRadiusWithStep(double step) = 0;

    // The shared document controller's batch window.
    virtual void showBatchProcessing() = 0;
};
