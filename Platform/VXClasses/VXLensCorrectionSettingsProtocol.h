#pragma once

// Lens-correction settings objects; layers only store and hand them on.
class VXLensCorrectionSettingsProtocol {
public:
    virtual ~VXLensCorrectionSettingsProtocol() = default;
};
