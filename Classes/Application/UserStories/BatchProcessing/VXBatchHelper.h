#pragma once

#include <string>
#include <vector>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/URL.h"

// Size checks and ordering used by the batch input's passes. Any thread.
class VXBatchHelper {
public:
    // YES for a folder, a "vxn" document, a file whose size cannot be read (the validity test
    // judges it) and an image of at least 50 by 50 pixels.
    static bool validateSizeForPath(const std::string& path);
    // Pixel size of the first image; zero when the file does not open or is not complete.
    static ns::Size sizeForImagePath(const std::string& path);
    // By extension (ignoring case), then by capture date, earlier first.
    static std::vector<ns::URL> sortURLsByExtensionAndTime(const std::vector<ns::URL>& urls);
    // Folders that stand for one document and whose contents are never read one by one:
    // application and plug-in bundles, photo libraries and our own preset packs.
    static bool isPackageAtPath(const std::string& path);
    // The URL's path extension in lower case.
    static std::string lowercaseExtension(const ns::URL& url);
};
