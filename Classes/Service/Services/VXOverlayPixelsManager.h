#pragma once

#include <cstdint>

#include "Platform/Foundation/NotificationCenter.h"

// Posted on the main thread with the manager as object; "VXOverlayPixelsTypeDidChangeToTypeKey"
// holds the new type.
inline constexpr const char* VXOverlayPixelsTypeDidChangeNotification = "VXOverlayPixelsTypeDidChangeNotification";
inline constexpr const char* VXOverlayPixelsTypeDidChangeToTypeKey = "VXOverlayPixelsTypeDidChangeToTypeKey";

// Whether the preview overlays the pixels clipped to black (1) or to white (2) while a
// black-point or white-point slider is dragged with the Option key held; 0 otherwise.
class VXOverlayPixelsManager {
public:
    VXOverlayPixelsManager();
    VXOverlayPixelsManager(const VXOverlayPixelsManager&) = delete;
    VXOverlayPixelsManager& operator=(const VXOverlayPixelsManager&) = delete;

    bool optionKeyPressed() const { return optionKeyPressed_; }
    void setOptionKeyPressed(bool v);
    bool blackOverlaySliderIsDragging() const { return blackDragging_; }
    void setBlackOverlaySliderIsDragging(bool v);
    bool whiteOverlaySliderIsDragging() const { return whiteDragging_; }
    void setWhiteOverlaySliderIsDragging(bool v);
    uint64_t overlayPixelsType() const { return type_; }
    void setOverlayPixelsType(uint64_t type);
    void refreshOverlayPixelsState();

private:
    bool optionKeyPressed_ = false;
    bool blackDragging_ = false;
    bool whiteDragging_ = false;
    uint64_t type_ = 0;
    ns::Observation optionObservation_;
};
