#pragma once

#include <map>
#include <optional>
#include <string>

#include <Platform/ImageIO/ImageSource.h>
#include <Platform/ImageIO/Properties.h>

namespace imageio {

// The metadata tree of one image: tags by path "<prefix>:<name>", the prefix "tiff" or "exif"
// and the name as the property dictionaries spell it ("tiff:Orientation", "exif:ExposureTime").
// Copies are independent.
class Metadata {
public:
    const Value* tagValue(const std::string& path) const;
    void setValue(const std::string& path, Value value) { tags_[path] = std::move(value); }
    void remove(const std::string& path) { tags_.erase(path); }
    bool empty() const { return tags_.empty(); }
    const std::map<std::string, Value>& tags() const { return tags_; }

private:
    std::map<std::string, Value> tags_;
};

// The tree of image 0 from its TIFF and EXIF properties; empty when the image has none.
std::optional<Metadata> copyMetadataAtIndex(const ImageSource& source, size_t index);

}  // namespace imageio
