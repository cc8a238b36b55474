#pragma once

#include <string>
#include <vector>

// The file extensions the application declares in its bundle information.
class VXCommonHelper {
public:
    // Those of the document type "ImageType", else of "DocumentType"; the first non-empty answer
    // is kept for the process.
    static std::vector<std::string> imageExtensions();
    // The first extension of the first type whose role is "Editor"; worked out once.
    static std::string documentExtension();
};
