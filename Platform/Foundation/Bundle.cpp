#include "Platform/Foundation/Bundle.h"

#include <memory>
#include <mutex>
#include <vector>
#include <unistd.h>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"

namespace ns {

namespace {
std::mutex gMainMutex;
Bundle* gMain = nullptr;

// Every main bundle made so far (under gMainMutex): references handed out stay valid until
// the process ends, and the bundles stay reachable, so no leak checker counts them.
std::vector<std::unique_ptr<Bundle>>& madeBundles() {
    static auto* made = new std::vector<std::unique_ptr<Bundle>>();
    return *made;
}

bool safePart(const std::string& s) {
    for (const auto& c : path::pathComponents(s))
        if (c == ".." || c == "/") return false;
    return true;
}
}  // namespace

std::string Bundle::executableDirectory() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    return path::deletingLastPathComponent(std::string(buf, std::size_t(n)));
}

const Bundle& Bundle::mainBundle() {
    std::lock_guard<std::mutex> lock(gMainMutex);
    if (!gMain) gMain = madeBundles().emplace_back(std::make_unique<Bundle>(executableDirectory())).get();
    return *gMain;
}

void Bundle::setMainBundlePath(const std::string& p) {
    std::lock_guard<std::mutex> lock(gMainMutex);
    // Bundles handed out earlier stay valid: the old one is kept.
    gMain = madeBundles().emplace_back(std::make_unique<Bundle>(p.empty() ? executableDirectory() : p)).get();
}

std::string Bundle::resourcePath() const { return path::appendingPathComponent(path_, "Resources"); }

std::string Bundle::pathForResource(const std::string& name, const std::string& type,
                                    const std::string& subdirectory) const {
    // Resource names are names inside the bundle, never a way out of it.
    if (name.empty() || !safePart(name) || !safePart(type) || !safePart(subdirectory)) return {};
    std::string p = resourcePath();
    if (!subdirectory.empty()) p = path::appendingPathComponent(p, subdirectory);
    p = path::appendingPathComponent(p, type.empty() ? name : path::appendingPathExtension(name, type));
    bool dir = false;
    return FileManager::defaultManager().fileExistsAtPath(p, &dir) ? p : std::string();
}

Dictionary Bundle::infoDictionary() const {
    const std::string p = pathForResource("Info", "plist");
    if (p.empty()) return {};
    auto v = PropertyListSerialization::propertyListWithContentsOfFile(p);
    return v && v->asDictionary() ? *v->asDictionary() : Dictionary();
}

}  // namespace ns
