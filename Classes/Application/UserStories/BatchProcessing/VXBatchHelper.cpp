/*
 * Answers the batch input's questions about paths: whether an image is large enough, how to order
 * the files, and whether a folder counts as a single document. The functions keep no state and
 * read what they need from the file system and the image metadata. Most read failures come back as
 * a plain value rather than an error: an unreadable size is zero, which the size check lets
 * through.
 */
#include "Classes/Application/UserStories/BatchProcessing/VXBatchHelper.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>

#include "Classes/Service/Services/VXContentValidationService.h"
#include "Platform/ImageIO/ImageSource.h"
#include "VXCore/Utils/VXImageUtils.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "VXCore/Categories/NSDictionary+Metadata.h"
#include "VXCore/Categories/NSURL+HDRBracket.h"


// Folders and "vxn" documents are accepted before any attempt to read them as images.
bool VXBatchHelper::validateSizeForPath(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return true;
    // Searching for the slash as well keeps a dot in a folder name from counting: in
    // "/shoot.1/IMG" the last match is the slash, so there is no extension.
    const size_t dot = path.find_last_of("./");
    if (dot != std::string::npos && path[dot] == '.' && path.compare(dot + 1, std::string::npos, "vxn") == 0) return true;
    const ns::Size size = sizeForImagePath(path);
    // Zero by zero is how sizeForImagePath reports a failed read, not a real size.
    if (size.width == 0 && size.height == 0) return true;
    return VXContentValidationService::isValidImageSize(size);
}

ns::Size VXBatchHelper::sizeForImagePath(const std::string& path) {
    const auto source = VXImageUtils::imageSourceForImageAtPath(path);
    if (!source || source->status() != imageio::ImageSource::Status::Complete) return {};
    const auto properties = source->copyProperties(0);
    if (!properties) return {};
    return {properties->number(imageio::key::PixelWidth), properties->number(imageio::key::PixelHeight)};
}

// For b.JPG taken at 10:00, a.jpg at 9:00 and c.cr2 at 12:00 the result is c.cr2, a.jpg, b.JPG.
std::vector<ns::URL> VXBatchHelper::sortURLsByExtensionAndTime(const std::vector<ns::URL>& urls) {
    // The capture date is read once per file, and a file without one takes the same "now" as
    // every other: asking the date relation inside the comparator would read each file many
    // times and give files without a date an order that changes while the sort runs.
    struct Keyed {
        std::string extension;
        ns::Date date;
        ns::URL url;
    };
    const ns::Date now = ns::Date::now();
    std::vector<Keyed> keyed;
    keyed.reserve(urls.size());
    for (const ns::URL& url : urls) {
        const auto properties = NSURLHDRBracket::metadata(url.path());
        // Files whose metadata cannot be read share one date, so they come after earlier captures
        // of the same extension and, as the sort is stable, keep their input order.
        keyed.push_back({lowercaseExtension(url), properties ? NSDictionaryMetadata::datestamp(*properties) : now, url});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.extension != b.extension) return a.extension < b.extension;
        return a.date < b.date;
    });
    std::vector<ns::URL> out;
    out.reserve(keyed.size());
    for (Keyed& k : keyed) out.push_back(std::move(k.url));
    return out;
}

// Needs a real directory as well as a listed extension, so a plain file named "x.app" is not a
// package.
bool VXBatchHelper::isPackageAtPath(const std::string& path) {
    static constexpr std::array<std::string_view, 9> kPackageExtensions = {
        "app", "bundle", "framework", "plugin", "kext", "photoslibrary", "lrdata", "vxcorpack", "xcodeproj"};
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) return false;
    std::string name = std::filesystem::path(path).filename().string();
    // A trailing slash leaves filename() empty: for "/x/Foo.app/" the name is taken from the
    // parent path, "Foo.app".
    if (name.empty()) name = std::filesystem::path(path).parent_path().filename().string();
    const size_t dot = name.rfind('.');
    // A leading dot marks a hidden folder, not an extension, so a folder called ".app" is not a
    // package.
    if (dot == std::string::npos || dot == 0) return false;
    const std::string extension = VXStringAdditions::lowercased(name.substr(dot + 1));
    return std::find(kPackageExtensions.begin(), kPackageExtensions.end(), extension) != kPackageExtensions.end();
}

std::string VXBatchHelper::lowercaseExtension(const ns::URL& url) { return VXStringAdditions::lowercased(url.pathExtension()); }
