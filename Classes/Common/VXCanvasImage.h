#pragma once

#include <QImage>
#include <cstdint>
#include <memory>
#include <vector>

#include <Platform/ImageIO/ColorSpace.h>
#include <Platform/ImageIO/Image.h>

#include "Platform/AppKit/Qt/ScreenColorSpace.h"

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
    // Over an engine image as the display of that profile shows it (sRGB without one): its
    // pixels are converted once, on first use (any thread), and so is its bitmap. Null for null.
    static std::shared_ptr<VXCanvasImage> withEngineImage(const std::shared_ptr<VXImageProtocol>& image,
                                                          const ns::DisplayProfileRef& display = nullptr);
    // An engine image as a screen of that profile shows it: for an sRGB screen (or none) its
    // pixels converted into sRGB as the sRGB export has them, for another the display's device
    // values; the image itself when they already are or cannot be converted. Null for null.
    static std::shared_ptr<VXImageProtocol> shownOnScreen(const std::shared_ptr<VXImageProtocol>& image,
                                                          const ns::DisplayProfileRef& display = nullptr);
    // A raster whose pixels are in the bitmap's own profile (sRGB without one) as that display
    // shows it.
    static QImage shownOnScreen(const QImage& raster, const imageio::Image& taggedAs, const ns::DisplayProfileRef& display);
    // The colour space the pixels are in; null when unknown.
    virtual imageio::ColorSpaceRef colorSpace() const { return nullptr; }
    // The engine image underneath; null for the other kinds.
    virtual std::shared_ptr<VXImageProtocol> engineImage() const { return nullptr; }

    // A platform bitmap as a raster: 8-, 16-bit or float samples, grey or RGB, with or without
    // alpha. Null for layouts it does not know or buffers shorter than the layout says.
    static QImage rasterFromBitmap(const imageio::Image& bitmap);
};
