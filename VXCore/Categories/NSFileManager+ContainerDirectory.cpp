/*
 * Stores one application-group identifier for the process and resolves it to a container folder on
 * each request. The resolved path is not kept, so a later identifier takes effect on the next
 * call.
 */
#include "VXCore/Categories/NSFileManager+ContainerDirectory.h"

#include <mutex>

#include "Platform/Foundation/FileManager.h"

namespace NSFileManagerContainerDirectory {

namespace {
std::mutex gMutex;
std::string& identifierStorage() {
    static std::string sContainerIdentifier;
    return sContainerIdentifier;
}
}  // namespace

void configureWithContainerIdentifier(const std::string& identifier) {
    std::lock_guard lock(gMutex);
    identifierStorage() = identifier;
}

std::optional<std::string> containerDirectory() {
    std::string identifier;
    {
        // The lock covers just the copy and is released before the platform is asked for the
        // folder.
        std::lock_guard lock(gMutex);
        identifier = identifierStorage();
    }
    std::string path = ns::FileManager::defaultManager().containerPathForSecurityApplicationGroupIdentifier(identifier);
    if (path.empty()) return std::nullopt;
    return path;
}

}  // namespace NSFileManagerContainerDirectory
