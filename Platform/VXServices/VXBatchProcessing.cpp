/*
 * One static table ties each type identifier to its display name and extensions, and all three
 * lookups are answered from it, so a new row reaches all of them. Identifiers given by a caller
 * are matched without regard to letter case.
 */
#include "Platform/VXServices/VXBatchProcessing.h"

#include <algorithm>
#include <cctype>
#include <Platform/Text/Text.h>

namespace {

struct SaveType {
    const char* identifier;
    const char* name;
    std::vector<std::string> extensions;
};

const std::vector<SaveType>& table() {
    static const std::vector<SaveType> types = {
        {"public.jpeg", "JPEG", {"jpg", "jpeg"}},
        {"public.jpeg-2000", "JPEG 2000", {"jp2"}},
        {"public.tiff", "TIFF", {"tiff", "tif"}},
        {"public.png", "PNG", {"png"}},
        {"com.adobe.photoshop-image", "Photoshop", {"psd"}},
    };
    return types;
}


}  // namespace

const std::vector<std::string>& VXBatchProcessing::saveTypes() {
    // Built from the table on the first call and kept for the rest of the run, so the returned
    // reference stays valid.
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> out;
        for (const SaveType& t : table()) out.emplace_back(t.identifier);
        return out;
    }();
    return ids;
}

std::vector<std::string> VXBatchProcessing::readableSaveTypesForSaveTypes(const std::vector<std::string>& types) {
    std::vector<std::string> names;
    names.reserve(types.size());
    for (const std::string& type : types) {
        // Each input yields exactly one name at its own index: {"PUBLIC.PNG", "x.y"} gives {"PNG",
        // "x.y"}.
        auto it = std::find_if(table().begin(), table().end(),
                               [&](const SaveType& t) { return text::equalsIgnoringCase(t.identifier, type); });
        names.push_back(it != table().end() ? std::string(it->name) : type);
    }
    return names;
}

std::vector<std::string> VXBatchProcessing::extensionsForSaveType(const std::string& type) {
    for (const SaveType& t : table())
        if (text::equalsIgnoringCase(t.identifier, type)) return t.extensions;
    return {};
}
