#pragma once

#include <QImage>
#include <cstdint>
#include <memory>
#include <vector>

#include <Platform/ImageIO/ColorSpace.h>
#include <Platform/ImageIO/Image.h>

class VXImageProtocol;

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
    // Over an engine image: its bitmap is converted once, on first use (any thread); its floats
    // are the engine's own. Null for null.
    static std::shared_ptr<VXCanvasImage> withEngineImage(const std::shared_ptr<VXImageProtocol>& image);
    // The screen is taken to be sRGB (no monitor profile is read): an engine image as the
    // screen shows it, its pixels converted into sRGB as the sRGB export has them; the image
    // itself when they already are or cannot be converted. Null for null.
    static std::shared_ptr<VXImageProtocol> shownOnScreen(const std::shared_ptr<VXImageProtocol>& image);
    // The colour space the pixels are in; null when unknown.
    virtual imageio::ColorSpaceRef colorSpace() const { return nullptr; }
    // The engine image underneath; null for the other kinds.
    virtual std::shared_ptr<VXImageProtocol> engineImage() const { return nullptr; }

    // A platform bitmap as a raster: 8-, 16-bit or float samples, grey or RGB, with or without
    // alpha. Null for layouts it does not know or buffers shorter than the layout says.
    static QImage rasterFromBitmap(const imageio::Image& bitmap);
};
