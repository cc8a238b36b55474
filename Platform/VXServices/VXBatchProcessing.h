#pragma once

#include <string>
#include <vector>

// The image types the application writes, in the order its menus list them.
class VXBatchProcessing {
public:
    // Type identifiers: JPEG, JPEG 2000, TIFF, PNG, Photoshop.
    static const std::vector<std::string>& saveTypes();
    // Display names in the same order; an identifier not written here keeps its own text.
    static std::vector<std::string> readableSaveTypesForSaveTypes(const std::vector<std::string>& types);
    // The file name extensions of a type, preferred one first; empty for a type not written here.
    static std::vector<std::string> extensionsForSaveType(const std::string& type);
};
