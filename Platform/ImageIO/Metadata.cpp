/*
 * Flattens the TIFF and EXIF groups of an image's properties into one map of tags keyed by
 * prefixed path, and looks tags up in it.
 */
#include <Platform/ImageIO/Metadata.h>

namespace imageio {

// The pointer goes to the map's own entry: it must not be used once that tag is removed or the
// tree is gone.
const Value* Metadata::tagValue(const std::string& path) const {
    const auto it = tags_.find(path);
    return it == tags_.end() ? nullptr : &it->second;
}

std::optional<Metadata> copyMetadataAtIndex(const ImageSource& source, size_t index) {
    const std::optional<Dictionary> properties = source.copyProperties(index);
    if (!properties) return std::nullopt;
    Metadata tree;
    const std::pair<const char*, const char*> groups[] = {{key::TIFFDictionary, "tiff:"}, {key::ExifDictionary, "exif:"}};
    for (const auto& [dictionary, prefix] : groups)
        if (const Dictionary* d = properties->dictionary(dictionary))
            for (const auto& [name, value] : d->values()) tree.setValue(prefix + name, value);
    if (tree.empty()) return std::nullopt;
    return tree;
}

}  // namespace imageio
