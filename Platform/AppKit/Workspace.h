#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ns {

// Another application as the desktop knows it.
struct RunningApplicationInfo {
    int processIdentifier = 0;
    std::string bundleIdentifier;
};

// The desktop's applications: finding one by bundle identifier, its running instances, asking
// one to quit, starting one by name and opening web links. The desktop here has no registry of
// applications by bundle identifier, so only the running application itself and those
// configured are known (the user default "VXWorkspaceApplications": bundle identifier →
// {"name", "path"}, the path an absolute executable). Programs start without a shell, so no name or link can become a command.
class Workspace {
public:
    class Backend {
    public:
        virtual ~Backend() = default;
        // The application's path, or nothing when none is known.
        virtual std::optional<std::string> urlForApplicationWithBundleIdentifier(const std::string& bundleIdentifier) = 0;
        virtual std::vector<RunningApplicationInfo> runningApplicationsWithBundleIdentifier(const std::string& bundleIdentifier) = 0;
        // The normal request to quit, not a forced one.
        virtual bool terminate(const RunningApplicationInfo& application) = 0;
        virtual bool launchApplication(const std::string& name) = 0;
        // Web addresses only (http, https).
        virtual bool openURL(const std::string& url) = 0;
        // Shows the file in the desktop's file manager. The desktop has no common request to
        // select one file, so the folder that holds it is opened (xdg-open, the absolute folder
        // path as its one argument).
        virtual bool selectFile(const std::string& path, const std::string& rootPath);
        // Opens the file or folder with the desktop's default application (xdg-open).
        virtual bool openFile(const std::string& path);
    };

    static Workspace& sharedWorkspace();
    // Installs a backend (tests: a double); empty restores the desktop's. Returns the previous.
    static std::shared_ptr<Backend> setBackend(std::shared_ptr<Backend> backend);

    std::optional<std::string> urlForApplicationWithBundleIdentifier(const std::string& bundleIdentifier);
    std::vector<RunningApplicationInfo> runningApplicationsWithBundleIdentifier(const std::string& bundleIdentifier);
    bool terminate(const RunningApplicationInfo& application);
    bool launchApplication(const std::string& name);
    bool openURL(const std::string& url);
    // An absolute path of an existing file or folder only; the root path is not used here.
    bool selectFile(const std::string& path, const std::string& rootPath);
    // An absolute path of an existing file or folder only.
    bool openFile(const std::string& path);

    // Starts the program with the arguments, without a shell and without waiting; false when
    // it cannot be started.
    static bool spawnDetached(const std::string& program, const std::vector<std::string>& arguments);
    // Starts a new instance of the program with the arguments, without a shell and without
    // waiting for it, even when one is running already; `didTerminate` runs on a side thread
    // with the process id and the exit status (or 128 + the signal) once it ends. The process
    // id, or 0 when it cannot be started (then `didTerminate` never runs). With an `outputPath`
    // the program's standard output and error go to that file (appended; made owner-only), as a
    // desktop launch does not write into its caller's terminal; without one they are ours.
    static int launchNewInstance(const std::string& program, const std::vector<std::string>& arguments,
                                 std::function<void(int processIdentifier, int status)> didTerminate,
                                 const std::string& outputPath = {});
    // The path of the program a process runs (its /proc link), empty when it cannot be read.
    static std::string executableOfProcess(int processIdentifier);
};

}  // namespace ns
