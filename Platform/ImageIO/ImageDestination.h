#pragma once

#include <memory>
#include <string>
#include <vector>

#include <Platform/ImageIO/Image.h>
#include <Platform/ImageIO/Properties.h>

namespace imageio {

// A file being written: images are added, then finalize writes them. Types known here:
// "public.tiff" (8-bit RGB with its padding or alpha sample kept as an unassociated alpha,
// LZW unless asked for JPEG, the image's ICC profile embedded) and "public.jpeg" (first image
// only; grey or RGB of 8 or 16 bits, alpha dropped, ICC profile embedded); and, for one image
// added with properties, every type of writeImageFile (ImageWriter.h) with its options.
// A file is built beside its path and renamed over it when complete.
class ImageDestination {
public:
    // Null for a type this stand-in cannot write or a count of 0.
    static std::shared_ptr<ImageDestination> createWithPath(const std::string& path, const std::string& type,
                                                            size_t count);
    // Written into `data` by finalize (which replaces its contents); `data` must outlive it.
    static std::shared_ptr<ImageDestination> createWithData(std::vector<uint8_t>* data, const std::string& type,
                                                            size_t count);

    // TIFF pages compressed as JPEG at this quality (0 to 1) instead of LZW; JPEG files at it.
    void setLossyCompressionQuality(double quality) { quality_ = quality; jpegCompression_ = true; }

    void addImage(ImageRef image) { images_.push_back(std::move(image)); }
    // With the writer's options and the file whose EXIF and XMP go along (none when empty).
    void addImage(ImageRef image, Dictionary properties, std::string metadataSourcePath) {
        images_.push_back(std::move(image));
        properties_ = std::move(properties);
        metadataSourcePath_ = std::move(metadataSourcePath);
        withProperties_ = true;
    }
    // True when every image added was written; a failed write may leave a partial file behind,
    // which the caller removes or replaces.
    bool finalize();

private:
    ImageDestination(std::string path, std::string type, size_t count)
        : path_(std::move(path)), type_(std::move(type)), count_(count) {}

    bool finalizeToPath(const std::string& path);

    std::string path_;
    std::string type_;
    size_t count_;
    std::vector<ImageRef> images_;
    std::vector<uint8_t>* data_ = nullptr;
    double quality_ = 0.9;
    bool jpegCompression_ = false;
    Dictionary properties_;
    std::string metadataSourcePath_;
    bool withProperties_ = false;
};

}  // namespace imageio
