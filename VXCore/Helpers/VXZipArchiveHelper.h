#pragma once

#include <optional>
#include <string>

#include "Platform/Foundation/URL.h"

// Zip archives of preset packs and zipped documents.
class VXZipArchiveHelper {
public:
    // Extracts every entry into the folder (made when missing), overwriting files there. An
    // archive with an entry that would land outside the folder, or a link, is refused whole,
    // before anything is written.
    static bool unzipFileAtPath(const std::string& archivePath, const std::string& destination);
    // Turns the package folder at the URL into a zip archive of its content at the same place;
    // a failure leaves the folder (or, past the swap, the archive) there.
    static bool zipDocumentAtURL(const ns::URL& url);
    // Extracts into a new folder of the temporary folder; nothing when that fails.
    static std::optional<ns::URL> unzipDocumentAtURL(const ns::URL& url);
    // Every file under the folder, by its path relative to it.
    static bool zipFolder(const std::string& folder, const std::string& archivePath);
};
