#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include <vexa/core/Geometry.h>
#include <vexa/image/ImageData/ImageData.h>

namespace vexa {

class BaseLayer;

enum OverlayPixelsType : int32_t {
    OverlayPixelsNone = 0,
    OverlayPixelsBlack = 1,
    OverlayPixelsWhite = 2,
};

struct LowResScaleFactors {
    float retina = 0.6f;
    float nonRetina = 0.85f;
    uint64_t minimalSideLength = std::numeric_limits<uint64_t>::max();
};

// The render thumbnail of a W x H base: min(W / 4, 120) wide, the height in proportion.
Size thumbnailSizeFor(Size base);

// The final rectangle inside [0, size]; nothing left gives the empty rectangle.
Rect clipFinalRect(Rect finalRect, Size size);

// Read from the library settings at every call; absent keys are stored with their defaults.
LowResScaleFactors readLowResScaleFactors();

// Export renders keep no pooled buffers: pooling is off for the scope's lifetime and back on
// however the render ends (failure, stop or exception included).
class ExportPoolingScope {
public:
    explicit ExportPoolingScope(bool exportMode);
    ~ExportPoolingScope();
    ExportPoolingScope(const ExportPoolingScope&) = delete;
    ExportPoolingScope& operator=(const ExportPoolingScope&) = delete;

private:
    bool active_;
};

// Debugging entry points kept in the exported interface; they do nothing.
void IPCU_CACHE_RESET_REASON_OUT(const char* format, ...);
void IPCU_COUT(const char* format, ...);
void IPCU_IMOUT(ImageDataPtr image, std::string name, unsigned long a, unsigned long b, std::string tag,
                std::shared_ptr<BaseLayer> layer, std::string note);

// Processor time of one render, started at construction.
class ProcessingTimer {
public:
    ProcessingTimer();
    ~ProcessingTimer();
    void stop();
    // "ProcessingTime: <system seconds, two decimals>s" and a line end.
    std::string text() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vexa
