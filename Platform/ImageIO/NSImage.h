#pragma once

#include <Platform/ImageIO/Image.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace imageio {

// A platform image: a raster with the size it is drawn at, in points (a raster made at a screen
// scale above 1 has more pixels than points).
struct NSImage {
    ImageRef cgImage;
    double width = 0;
    double height = 0;
    // The rasters kept for several screen scales, cgImage among them; empty for a picture made
    // from one raster. A raster's scale is its pixel width over `width`.
    std::vector<ImageRef> representations;

    static NSImage withCGImage(ImageRef image) {
        NSImage ns;
        if (image) ns.width = double(image->width), ns.height = double(image->height);
        ns.cgImage = std::move(image);
        return ns;
    }

    // A picture of width × height points drawn from whichever of the rasters suits the screen.
    static NSImage withRepresentations(double width, double height, std::vector<ImageRef> rasters) {
        NSImage ns;
        ns.width = width, ns.height = height;
        for (auto& r : rasters)
            if (r) ns.representations.push_back(std::move(r));
        ns.cgImage = ns.representationForScale(1);
        return ns;
    }

    // The raster to draw on a screen of that scale: the narrowest with at least scale × width
    // pixels, else the widest there is.
    ImageRef representationForScale(double scale) const {
        if (representations.empty()) return cgImage;
        ImageRef best, widest;
        for (const auto& r : representations) {
            if (!widest || r->width > widest->width) widest = r;
            if (double(r->width) >= scale * width && (!best || r->width < best->width)) best = r;
        }
        return best ? best : widest;
    }

    void removeRepresentation(const ImageRef& raster) {
        if (representations.empty() && cgImage) representations.push_back(cgImage);
        representations.erase(std::remove(representations.begin(), representations.end(), raster),
                              representations.end());
        cgImage = representations.empty() ? nullptr : representationForScale(1);
    }
};

}  // namespace imageio
