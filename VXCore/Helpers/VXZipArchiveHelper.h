#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Foundation/URL.h"

// How much an archive may unpack to. The sizes an archive declares are checked before anything
// is written, and no entry may inflate past its declared size.
struct VXUnzipLimits {
    uint64_t maxTotalBytes = uint64_t(4) << 30;
    uint64_t maxEntries = 200000;
};

// Zip archives of preset packs and zipped documents.
class VXZipArchiveHelper {
public:
    // Extracts every entry into the folder (made when missing), overwriting files there. An
    // archive with an entry that would land outside the folder, or a link, or one that declares
    // more than the limits or the free space of the disk allow, is refused whole, before anything
    // is written; an entry that inflates past its declared size stops the extraction.
    static bool unzipFileAtPath(const std::string& archivePath, const std::string& destination,
                                const VXUnzipLimits& limits = VXUnzipLimits());
    // Turns the package folder at the URL into a zip archive of its content at the same place;
    // a failure leaves the folder (or, past the swap, the archive) there.
    static bool zipDocumentAtURL(const ns::URL& url);
    // Extracts into a new folder of the temporary folder; nothing when that fails.
    static std::optional<ns::URL> unzipDocumentAtURL(const ns::URL& url, const VXUnzipLimits& limits = VXUnzipLimits());
    // Every file under the folder, by its path relative to it.
    static bool zipFolder(const std::string& folder, const std::string& archivePath);
};
