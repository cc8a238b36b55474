#pragma once

#include <string>
#include <vector>

namespace ns {

// Running instances of an application, by bundle identifier. Each instance announces itself by
// holding a lock on a file named by its process id in a folder of that identifier under the
// cache folder; a file whose lock nobody holds is left over from an instance that ended.
class RunningApplication {
public:
    // Announces this process for the identifier (once; the lock lasts as long as the process).
    static bool registerCurrentApplication(const std::string& bundleIdentifier);
    // The process ids of the running instances, this one included when registered.
    static std::vector<int> runningApplicationsWithBundleIdentifier(const std::string& bundleIdentifier);
    // The folder the instances announce themselves in.
    static std::string instancesFolder(const std::string& bundleIdentifier);
};

}  // namespace ns
