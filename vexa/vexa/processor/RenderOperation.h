#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <memory>

#include <vexa/core/Geometry.h>
#include <vexa/image/ImageData/ImageData.h>

namespace vexa {

class Image;
struct EffectAdditionalSettings;

// One step of a flattened layer stack. The values are stable: cache entries record them.
enum class OperationType : int32_t {
    None = 0,
    Base = 1,
    Blend = 2,
    BlendEffectAmount = 3,
    Compute = 4,
    Develop = 5,
    PushBlend = 6,
    PushBlendEffectAmount = 7,
};

template <class LayerPtr>
struct BasicOperation {
    OperationType type = OperationType::None;
    LayerPtr layer;
};

// What the renderer saw of a layer when it listed the operations; steps clear the live flags
// as they run, so the replay decides on this snapshot.
struct LayerStateInfo {
    float opacity = 1.0f;
    float effectAmount = 1.0f;
    bool needProcessing = false;
    bool needBlend = false;
    bool needReblend = false;
    bool needProcessAmount = false;
};

// The state after one recorded step. Pictures are shared with the unit and the blend stack;
// only steps that changed the picture (and the first entry) carry copies of their own.
template <class LayerPtr>
struct BasicCachedOperation {
    ImageDataPtr image;
    ImageDataPtr thumbnail;
    std::shared_ptr<Image> sourceImage;
    std::shared_ptr<const EffectAdditionalSettings> additionalSettings;
    LayerPtr layer;
    OperationType type = OperationType::None;
    ImageDataPtr referenceImage;
    ImageDataPtr referenceThumbnail;
    // The request the step covered; the empty rectangle (Compute, Develop) covers any request.
    Rect rect;
};

template <class LayerPtr>
struct BasicBlendStackEntry {
    ImageDataPtr image;
    ImageDataPtr thumbnail;
    LayerPtr layer;
};

// A current picture (`in`) and a scratch picture (`out`) that steps write and then swap in.
struct InOutImageBuffer {
    ImageDataPtr in;
    ImageDataPtr out;

    // The colour of new or reset picture areas.
    static PixelRGB<float> fillColor() { return {0.2f, 0.2f, 0.2f}; }

    // Repaints `rect` of an existing `in` (the empty rectangle: all of it; a picture of
    // another size keeps its size and the rest of its content), or makes a new filled `in`.
    void initialize(Size size, ImageDataColorProfileType type, Rect rect);
    void clear() { in.reset(); out.reset(); }
    void swap() { in.swap(out); }
    void copyToOut();
    // Both pictures exist and have one size.
    bool matched() const { return in && out && in->size() == out->size(); }
};

}  // namespace vexa
