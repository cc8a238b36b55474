#pragma once

#include <atomic>
#include <memory>

#include <vexa/core/Geometry.h>
#include <vexa/image/ImageData/ImageData.h>

namespace vexa {

class Image;
struct ImageTransformSettings;

// One run of an effect, built by the caller for that call. An effect may replace the pointers
// (for example fill an empty `reference` with `input`).
struct EffectCallContext {
    ImageDataPtrConst input;
    ImageDataPtr output;
    // Whole-picture image for global statistics; effects fall back to `input` when empty.
    ImageDataPtrConst reference;
    Rect roi;
    std::shared_ptr<Image> image;
    // The render's stop flag, set from another thread; may be null.
    const std::atomic<bool>* stopProcessing = nullptr;

    bool isStopped() const { return stopProcessing && stopProcessing->load(std::memory_order_relaxed); }
};

// Per-render state shared by every effect a compute unit runs; updated before each effect.
struct EffectContext {
    // The layer's working picture at the effect input's size, for effects that need the
    // unprocessed layer beside their input.
    ImageDataPtr layerInput;
    Rect roi;
    bool previewQuality = false;
    bool useCache = false;
    bool exportMode = false;
    bool lensCorrectionPreview = false;
    std::shared_ptr<const std::atomic<bool>> stopProcessing;
};

// Extras handed to each effect before it runs and before its rectangles are asked for.
struct EffectAdditionalSettings {
    std::shared_ptr<const ImageTransformSettings> transformSettings;
    // The transform belongs to an image layer.
    bool fromImageLayer = false;
};

// What an effect needs to compute its defaults (the raw development reads the as-shot white
// balance of the document's source picture).
struct EffectParametersContext {
    std::shared_ptr<Image> sourceImage;
};

using EffectParametersContextPtrConst = std::shared_ptr<const EffectParametersContext>;

}  // namespace vexa
