/*
 * Declares a reader that loads its property dictionary on construction and fills optional members
 * from it as they are asked for. An empty member means that nothing has been found so far, not
 * that a lookup has been made, which is why most getters are not const and may repeat a failed
 * search.
 */
#pragma once

#include <optional>
#include <string>

#include <Platform/ImageIO/Properties.h>

#include "VXCore/Services/VXExifReaderProtocol.h"

// The EXIF and TIFF values of one file from the platform decoder's properties, each read on
// first use and kept; a file the decoder cannot read falls back to the library's camera record.
// One thread at a time.
class VXExifReader : public VXExifReaderProtocol {
public:
    // Does the decoding up front, so constructing a reader already touches the file.
    explicit VXExifReader(const std::string& imageAtPath);

    static bool isExceptionalFileExtension(const std::string& extension);

    // Empty when the decoder gave nothing, in which case the values come from the camera record.
    const std::optional<imageio::Dictionary>& properties() const { return properties_; }
    const imageio::Dictionary* tiffProperties() const;
    const imageio::Dictionary* exifProperties() const;

    std::optional<double> orientation() override;
    std::optional<double> width() override;
    std::optional<double> height() override;
    std::optional<double> isoSpeed() override;
    std::optional<double> shutterSpeed() override;
    std::optional<double> fNumber() override;
    std::optional<double> focalLength() override;
    std::optional<double> focalLength35() override;
    std::optional<double> ev() override;
    // This getter and the other inline ones that return a member do no lookup: those members are
    // set only from the camera record and stay empty when the decoder delivered properties.
    std::optional<double> minFocalLength() override { return minFocalLength_; }
    std::optional<double> maxFocalLength() override { return maxFocalLength_; }
    std::optional<double> minShutter() override { return minShutter_; }
    std::optional<double> maxShutter() override { return maxShutter_; }
    std::optional<double> aperture() override;
    // Has no source in this reader, so it is empty for every file.
    std::optional<double> focusDistance() override { return std::nullopt; }
    std::optional<int64_t> bps() override { return bps_; }
    std::optional<std::string> cameraName() override;
    std::optional<std::string> cameraModel() override { return cameraModel_; }
    std::optional<std::string> lensMaker() override;
    std::optional<std::string> lensPrettyName() override;
    std::optional<ns::Date> date() override;
    std::optional<uint64_t> fileSize() override;
    std::optional<ns::Date> modificationDate() override;
    // Not kept: asked of the file system every time.
    std::optional<ns::Date> creationDate() const;
    const std::string& path() const override { return path_; }

private:
    std::optional<imageio::Dictionary> createPropertiesFromURL(const std::string& url);
    void fillIvarsByExifInfo();
    std::optional<double> exifNumber(const char* key) const;
    std::optional<std::string> exifText(const char* key) const;

    // Fixed at construction; the cached values below belong to this path and are never reset.
    std::string path_;
    std::optional<imageio::Dictionary> properties_;
    std::optional<double> orientation_, width_, height_, isoSpeed_, shutterSpeed_, fNumber_, focalLength_,
        focalLength35_, ev_, aperture_;
    std::optional<double> minFocalLength_, maxFocalLength_, minShutter_, maxShutter_;
    std::optional<int64_t> bps_;
    std::optional<std::string> cameraName_, cameraModel_, lensMaker_, lensPrettyName_;
    std::optional<ns::Date> date_, modificationDate_;
    std::optional<uint64_t> fileSize_;
};
