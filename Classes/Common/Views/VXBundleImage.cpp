/*
 * Turns an image name into a picture by resolving it to a PNG path in the main bundle. One route
 * loads a single QImage, the other gathers the plain and "@2x" rasters into one multi-scale image;
 * an empty name gives an empty result in both.
 */
#include "Classes/Common/Views/VXBundleImage.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/ImageIO/ImageSource.h"

namespace VXBundleImage {

namespace {

std::string pathOf(const QString& name) {
    return ns::Bundle::mainBundle().pathForResource(name.toStdString(), "png", "Images");
}

imageio::ImageRef rasterAt(const std::string& path) {
    if (path.empty()) return nullptr;
    const auto source = imageio::ImageSource::createWithPath(path);
    return source ? source->createImage(0) : nullptr;
}

}  // namespace

QImage imageNamed(const QString& name) {
    if (name.isEmpty()) return {};
    const std::string path = pathOf(name);
    return path.empty() ? QImage() : QImage(QString::fromStdString(path));
}

imageio::NSImage scaledImageNamed(const QString& name) {
    if (name.isEmpty()) return {};
    const imageio::ImageRef one = rasterAt(pathOf(name)), two = rasterAt(pathOf(name + "@2x"));
    // The size is in points, so the plain raster sets it when present. With just a 40x20 "@2x"
    // raster the size is halved to 20x10.
    if (one) return imageio::NSImage::withRepresentations(double(one->width), double(one->height), {one, two});
    if (two) return imageio::NSImage::withRepresentations(two->width / 2.0, two->height / 2.0, {two});
    return {};
}

}  // namespace VXBundleImage
