#pragma once

// A touch-bar model that says whether the edited layer's mask is shown.
class VXTouchBarMaskModelProtocol {
public:
    virtual ~VXTouchBarMaskModelProtocol() = default;
    virtual bool isShowMask() const = 0;
};
