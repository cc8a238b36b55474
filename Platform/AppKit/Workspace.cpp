/*
 * Finds, starts and stops the desktop's applications and opens links and files for the user. Calls
 * on the shared Workspace go to the backend installed at that moment, a DesktopBackend unless
 * setBackend put in another. The desktop backend draws on the app's own bundle, the user defaults
 * and the lock files behind RunningApplication. Every start of a program ends in spawnProgram, and
 * the child is then handed to a detached thread that waits for it. One mutex guards the backend
 * pointer and is not held while a backend works.
 */
#include "Platform/AppKit/Workspace.h"

#include <filesystem>

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Platform/AppKit/RunningApplication.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"

// Passed to posix_spawn, so a started program gets this process's environment.
extern char** environ;

namespace ns {

namespace {

constexpr const char* kApplicationsKey = "VXWorkspaceApplications";

// A missing default, an unknown identifier and an entry that is not a dictionary all give nothing.
// The entry is copied out because the dictionary read here is local.
std::optional<Dictionary> configuredEntry(const std::string& bundleIdentifier) {
    const auto apps = UserDefaults::standardUserDefaults().dictionaryForKey(kApplicationsKey);
    if (!apps) return std::nullopt;
    const Value* entry = find(*apps, bundleIdentifier);
    if (!entry || !entry->asDictionary()) return std::nullopt;
    return *entry->asDictionary();
}

// A relative path is refused, so the answer does not depend on the working directory.
bool executable(const std::string& path) { return !path.empty() && path[0] == '/' && ::access(path.c_str(), X_OK) == 0; }

class DesktopBackend final : public Workspace::Backend {
public:
    std::optional<std::string> urlForApplicationWithBundleIdentifier(const std::string& bundleIdentifier) override {
        // The running application knows itself.
        const Dictionary info = Bundle::mainBundle().infoDictionary();
        if (const Value* own = find(info, "CFBundleIdentifier"); own && own->stringValue() == bundleIdentifier) {
            char buffer[4096];
            // readlink adds no terminating zero, so the string is built from the returned length.
            // When the link cannot be read, the search goes on to the configured entries.
            const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
            if (n > 0) return std::string(buffer, std::size_t(n));
        }
        const auto entry = configuredEntry(bundleIdentifier);
        if (!entry) return std::nullopt;
        const Value* path = find(*entry, "path");
        if (!path || !executable(path->stringValue())) return std::nullopt;
        return path->stringValue();
    }
    std::vector<RunningApplicationInfo> runningApplicationsWithBundleIdentifier(const std::string& bundleIdentifier) override {
        std::vector<RunningApplicationInfo> result;
        for (int pid : RunningApplication::runningApplicationsWithBundleIdentifier(bundleIdentifier))
            result.push_back({pid, bundleIdentifier});
        return result;
    }
    bool terminate(const RunningApplicationInfo& application) override {
        // To kill, 0 means the caller's process group and a negative number a group or every
        // process, so such ids must not get through; 1 is the init process. This process does not
        // end itself this way either.
        if (application.processIdentifier <= 1 || application.processIdentifier == ::getpid()) return false;
        return ::kill(application.processIdentifier, SIGTERM) == 0;
    }
    bool launchApplication(const std::string& name) override {
        const auto apps = UserDefaults::standardUserDefaults().dictionaryForKey(kApplicationsKey);
        if (!apps) return false;
        for (const auto& [identifier, entry] : *apps) {
            const Dictionary* d = entry.asDictionary();
            if (!d) continue;
            const Value* n = find(*d, "name");
            const Value* p = find(*d, "path");
            // An entry with the right name but no executable path is passed over, so a later entry
            // of the same name can still be started.
            if (n && p && n->stringValue() == name && executable(p->stringValue()))
                return Workspace::spawnDetached(p->stringValue(), {});
        }
        return false;
    }
    bool openURL(const std::string& url) override {
        if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) return false;
        return Workspace::spawnDetached("xdg-open", {url});
    }
};

std::mutex gMutex;
// The caller must hold gMutex, since this gives out the shared pointer itself. It is allocated and
// never freed, so a call made while the process exits still finds a backend.
std::shared_ptr<Workspace::Backend>& currentBackend() {
    static auto* b = new std::shared_ptr<Workspace::Backend>(std::make_shared<DesktopBackend>());
    return *b;
}
std::shared_ptr<Workspace::Backend> backend() {
    std::lock_guard<std::mutex> lock(gMutex);
    // Returns a copy, which keeps the backend alive through a call even if setBackend replaces it
    // meanwhile.
    return currentBackend();
}

}  // namespace

Workspace& Workspace::sharedWorkspace() {
    static Workspace w;
    return w;
}

std::shared_ptr<Workspace::Backend> Workspace::setBackend(std::shared_ptr<Backend> b) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto previous = currentBackend();
    currentBackend() = b ? std::move(b) : std::make_shared<DesktopBackend>();
    return previous;
}

std::optional<std::string> Workspace::urlForApplicationWithBundleIdentifier(const std::string& id) {
    return backend()->urlForApplicationWithBundleIdentifier(id);
}
std::vector<RunningApplicationInfo> Workspace::runningApplicationsWithBundleIdentifier(const std::string& id) {
    return backend()->runningApplicationsWithBundleIdentifier(id);
}
bool Workspace::terminate(const RunningApplicationInfo& a) { return backend()->terminate(a); }
bool Workspace::launchApplication(const std::string& name) { return backend()->launchApplication(name); }
bool Workspace::openURL(const std::string& url) { return backend()->openURL(url); }

bool Workspace::Backend::selectFile(const std::string& path, const std::string&) {
    // "/a/b.txt" gives "/a", the folder to open.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return !folder.empty() && Workspace::spawnDetached("xdg-open", {folder});
}

bool Workspace::Backend::openFile(const std::string& path) { return Workspace::spawnDetached("xdg-open", {path}); }

bool Workspace::openFile(const std::string& path) {
    std::error_code ec;
    // With the error code, exists reports a failure as false instead of throwing. The leading
    // slash also keeps xdg-open from reading the path as an option.
    if (path.empty() || path.front() != '/' || !std::filesystem::exists(path, ec)) return false;
    return backend()->openFile(path);
}

bool Workspace::selectFile(const std::string& path, const std::string& rootPath) {
    std::error_code ec;
    if (path.empty() || path.front() != '/' || !std::filesystem::exists(path, ec)) return false;
    return backend()->selectFile(path, rootPath);
}

namespace {

// Without a shell, so no argument is ever read as a command. A bare name is looked up on PATH.
// With an output path, standard output and error go to that file.
pid_t spawnProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& outputPath = {}) {
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change from here until the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_t* used = nullptr;
    if (!outputPath.empty() && ::posix_spawn_file_actions_init(&actions) == 0) {
        // The order counts: standard output is opened on the file first, then standard error is
        // made a duplicate of it. The other way round, errors would go to our own output.
        used = &actions;
        ::posix_spawn_file_actions_addopen(used, STDOUT_FILENO, outputPath.c_str(),
                                           O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0600);
        ::posix_spawn_file_actions_adddup2(used, STDOUT_FILENO, STDERR_FILENO);
    }
    pid_t pid = 0;
    const int rc = program.find('/') == std::string::npos
                       ? ::posix_spawnp(&pid, program.c_str(), used, nullptr, argv.data(), environ)
                       : ::posix_spawn(&pid, program.c_str(), used, nullptr, argv.data(), environ);
    if (used) ::posix_spawn_file_actions_destroy(used);
    // A child's id is never 0, so 0 can stand for a failed start.
    return rc == 0 ? pid : 0;
}

// Reaped on the side, so that nobody waits for the program and no zombie stays.
void reapOnTheSide(pid_t pid, std::function<void(int, int)> didTerminate) {
    std::thread([pid, didTerminate = std::move(didTerminate)] {
        int status = 0;
        pid_t r;
        // A signal handled by this thread can interrupt the wait, which then starts again.
        while ((r = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        // An exit with 3 gives 3, an end by SIGTERM (15) gives 143, and a failed wait gives -1.
        const int code = r < 0 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (didTerminate) didTerminate(int(pid), code);
    }).detach();
}

}  // namespace

// True means only that the program started; how it ends is not reported.
bool Workspace::spawnDetached(const std::string& program, const std::vector<std::string>& arguments) {
    const pid_t pid = spawnProgram(program, arguments);
    if (pid == 0) return false;
    reapOnTheSide(pid, nullptr);
    return true;
}

std::string Workspace::executableOfProcess(int processIdentifier) {
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/" + std::to_string(processIdentifier) + "/exe", ec);
    return ec ? std::string() : path.string();
}

int Workspace::launchNewInstance(const std::string& program, const std::vector<std::string>& arguments,
                                 std::function<void(int, int)> didTerminate, const std::string& outputPath) {
    // An absolute path is required, so spawnProgram does not search PATH here.
    if (program.empty() || program.front() != '/') return 0;
    const pid_t pid = spawnProgram(program, arguments, outputPath);
    if (pid == 0) return 0;
    // A short-lived program can end at once, so didTerminate may run before the caller has
    // received the process id.
    reapOnTheSide(pid, std::move(didTerminate));
    return int(pid);
}

}  // namespace ns
