#pragma once

#include <QImage>
#include <cstdint>
#include <memory>
#include <vector>

// What the canvas layers take from a rendered image: its displayable raster, its size and, for
// the OpenGL preview, its pixels as interleaved RGB floats (rows from the top). The view wraps
// the engine's image objects in this; layers never reach into the engine.
class VXCanvasImage {
public:
    virtual ~VXCanvasImage() = default;
    virtual QImage CGImage() const = 0;
    virtual uint64_t imageWidth() const = 0;
    virtual uint64_t imageHeight() const = 0;
    // Null when the image has no float form; 3 × width × height floats otherwise.
    virtual const float* floatImageData() const = 0;

    static std::shared_ptr<VXCanvasImage> withRaster(QImage raster);
    // Takes the floats; the raster is made from them (clamped to 0…1) when asked for.
    static std::shared_ptr<VXCanvasImage> withFloatPixels(uint64_t width, uint64_t height, std::vector<float> rgb);
};
