/*
 * Finds and decodes the few properties a Photoshop filter bundle keeps in its resource file.
 * parsePluginAtPath drives the work: it checks the package type in Info.plist, finds the first
 * resource file, loads it whole and runs rsrcContent over the bytes once per property. The
 * position found by one search is the starting point of the next, so the order of the searches
 * matters. The installed factory is the only state shared between parser objects, and a mutex
 * guards it.
 */
#include "HelperProjects/VXPSPluginLauncher/VXPSRSRCParser.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "Platform/PhotoshopSDK/MacRoman.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/VXServices/VXSLogger.h"
#include <Platform/Files/InputFile.h>

namespace fs = std::filesystem;

namespace {
std::mutex gMutex;
// Both callers hold gMutex while they use the reference. The function object is allocated once and
// never destroyed, so it stays usable while other statics are torn down at exit.
std::function<std::shared_ptr<VXPSRSRCParser>()>& factory() {
    static auto* f = new std::function<std::shared_ptr<VXPSRSRCParser>()>();
    return *f;
}

// Folders in name order, so the first file found does not depend on the file system.
std::string firstRsrcBelow(const fs::path& folder, int depth) {
    // Bounds the recursion: the starting folder is depth 0, so nothing deeper than depth 16 is
    // read.
    if (depth > 16) return {};
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // A folder that is missing or cannot be read sets ec, which ends the loop; whatever was listed
    // up to then is still searched.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    // Files and folders share one sorted list and a folder is walked as soon as it is reached, so
    // "A/z.rsrc" is found before "b.rsrc".
    for (const auto& e : entries) {
        const std::string ext = VXStringAdditions::lowercased(e.path().extension().string());
        if (ext == ".rsrc" && e.is_regular_file(ec)) return e.path().string();
        // Linked folders are not entered, so a link back to a parent cannot make the walk go
        // round.
        if (e.is_directory(ec) && !e.is_symlink(ec)) {
            if (auto found = firstRsrcBelow(e.path(), depth + 1); !found.empty()) return found;
        }
    }
    return {};
}
}  // namespace

std::shared_ptr<VXPSRSRCParser> VXPSRSRCParser::make() {
    std::function<std::shared_ptr<VXPSRSRCParser>()> f;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // The factory is copied under the lock and called after it is released, so a factory that
        // itself calls setFactory does not deadlock.
        f = factory();
    }
    auto parser = f ? f() : nullptr;
    return parser ? parser : std::make_shared<VXPSRSRCParser>();
}

void VXPSRSRCParser::setFactory(std::function<std::shared_ptr<VXPSRSRCParser>()> f) {
    std::lock_guard<std::mutex> lock(gMutex);
    factory() = std::move(f);
}

bool VXPSRSRCParser::isFilterPluginAtPath(const std::string& path) {
    const auto info = ns::PropertyListSerialization::propertyListWithContentsOfFile(
        (fs::path(path) / "Contents/Info.plist").string());
    if (!info || !info->asDictionary()) return false;
    const ns::Value* type = ns::find(*info->asDictionary(), "CFBundlePackageType");
    return type && type->asString() && *type->asString() == "8BFM";
}

std::string VXPSRSRCParser::rsrcFilePathForPluginPath(const std::string& path) {
    std::error_code ec;
    fs::path bundle = fs::canonical(path, ec);
    if (ec) {
        // On an error canonical returns an empty path, so the path as given has to be put back
        // before the walk.
        VXSLOG("cannot resolve %s (%s): it is taken as written", path.c_str(), ec.message().c_str());
        bundle = path;
    }
    return firstRsrcBelow(bundle / "Contents/Resources", 0);
}

std::optional<std::string> VXPSRSRCParser::rsrcContent(const std::vector<uint8_t>& content, const std::string& key,
                                                       size_t& start) {
    const std::string marker = "8BIM" + key;
    const auto found = start < content.size()
                           ? std::search(content.begin() + std::ptrdiff_t(start), content.end(), marker.begin(), marker.end())
                           : content.end();
    if (key.size() != 4 || found == content.end()) {
        start = std::string::npos;
        return std::nullopt;
    }
    const size_t place = size_t(found - content.begin());
    // Set before the value is checked: a damaged record gives no value but still reports its
    // place, so the caller can step past it. Only npos means that no further record exists.
    start = place;
    // After the marker come the identifier and the length, zero bytes but the last: the first
    // non-zero byte is the length, the data follow it.
    size_t p = place + 8;
    while (p < content.size() && content[p] == 0) ++p;
    if (p >= content.size()) return std::nullopt;
    const size_t length = content[p];
    const size_t data = p + 1;
    if (data + length > content.size()) return std::nullopt;
    if (key == "name" || key == "mi64") {
        if (length == 0) return std::nullopt;
        // The data are a Pascal string, a count byte and then the text: with length 6 and the
        // bytes 05 "Blurs", n is 5 and the result is "Blurs". A count that runs past the record
        // gives no value.
        const size_t n = content[data];
        if (1 + n > length) return std::nullopt;
        return std::string(content.begin() + std::ptrdiff_t(data + 1), content.begin() + std::ptrdiff_t(data + 1 + n));
    }
    if (key == "vers") {
        // Major in the first non-zero byte, minor in the next non-zero one.
        size_t f = data;
        while (f < data + length && content[f] == 0) ++f;
        if (f >= data + length || f == data + length - 1) return std::string("0");
        size_t h = f + 1;
        while (h < data + length && content[h] == 0) ++h;
        const uint32_t minor = h < data + length ? content[h] : 0;
        // The data bytes 00 02 00 05 give 2 * 65536 + 5, returned as the decimal text "131077".
        return std::to_string(uint32_t(content[f]) * 65536u + minor);
    }
    return std::string(content.begin() + std::ptrdiff_t(data), content.begin() + std::ptrdiff_t(data + length));
}

bool VXPSRSRCParser::parsePluginAtPath(const std::string& path) {
    isFilter_ = isFilterPluginAtPath(path);
    if (!isFilter_) return false;
    entryPointName_.clear();
    name_.reset();
    vers_ = 0;
    const std::string rsrc = rsrcFilePathForPluginPath(path);
    if (rsrc.empty()) {
        VXSLOG("Error: %s holds no resource file.", path.c_str());
        return false;
    }
    std::ifstream in;
    files::openRegularFile(in, rsrc, std::ios::binary);
    if (!in) {
        VXSLOG("cannot read the resource file %s", rsrc.c_str());
        return false;
    }
    const std::vector<uint8_t> content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        VXSLOG("cannot read the resource file %s", rsrc.c_str());
        return false;
    }
    // The filter kind: the first "kind" record that says "8BFM".
    size_t start = 0;
    bool kindFound = false;
    for (;;) {
        size_t place = start;
        const auto kind = rsrcContent(content, "kind", place);
        if (place == std::string::npos) break;
        if (kind && *kind == "8BFM") {
            start = place;
            kindFound = true;
            break;
        }
        // Steps over the eight bytes of marker and key; searching again from place would find the
        // same record for ever.
        start = place + 8;
    }
    // The package type has already made it a filter, so this still succeeds, with no name, an
    // empty entry point and version 0.
    if (!kindFound) return true;
    isFilter_ = true;
    // Each search starts where the previous record was found; one not found moves nothing.
    size_t from = start;
    // Because from only moves forward, an "mi64" record lying before the "name" record just found
    // is not seen.
    auto next = [&](const char* key) {
        size_t place = from;
        auto value = rsrcContent(content, key, place);
        if (place != std::string::npos) from = place;
        return value;
    };
    if (auto name = next("name")) name_ = pisdk::macRomanToUTF8(*name);
    if (auto entry = next("mi64")) entryPointName_ = *entry;
    // stoul cannot throw here, as rsrcContent returns only decimal digits for "vers"; the largest
    // value, 255 * 65536 + 255, fits an int32_t.
    if (auto version = next("vers")) vers_ = int32_t(std::stoul(*version));
    return true;
}
