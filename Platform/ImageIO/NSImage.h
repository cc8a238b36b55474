#pragma once

#include <Platform/ImageIO/Image.h>

namespace imageio {

// A platform image: a raster with the size it is drawn at, in points (a raster made at a screen
// scale above 1 has more pixels than points).
struct NSImage {
    ImageRef cgImage;
    double width = 0;
    double height = 0;

    static NSImage withCGImage(ImageRef image) {
        NSImage ns;
        if (image) ns.width = double(image->width), ns.height = double(image->height);
        ns.cgImage = std::move(image);
        return ns;
    }
};

}  // namespace imageio
