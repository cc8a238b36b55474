/*
 * Turns a plug-in's command line into one of three actions: printing the version, opening each
 * image file in an editor of its own, or starting a single editor with the whole argument list.
 * Both launching paths take a location, let editorExecutable reduce it to a program or an empty
 * string, and only then call launchApplicationAtURL, which resolves it once more before starting
 * it. Comparing files by identity keeps the launcher from picking itself. A failed lookup goes to
 * VXAlert unless the run is silent; the alert logs its text and opens a window only where a
 * display is present.
 */
#include "LightroomBridge/VXLauncher.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "Platform/AppKit/Qt/HostIcon.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/Foundation/PropertyList.h"

#include <Platform/Text/Text.h>

extern char** environ;

namespace fs = std::filesystem;

// The launcher never starts itself, whatever a bundle or the desktop says.
bool isThisProgram(const std::string& path);

namespace {

bool isExecutableFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

std::optional<ns::Dictionary> infoAt(const fs::path& plist) {
    const auto v = ns::PropertyListSerialization::propertyListWithContentsOfFile(plist.string());
    if (!v || !v->asDictionary()) return std::nullopt;
    return *v->asDictionary();
}

std::string stringOf(const ns::Dictionary& d, const char* key) {
    const ns::Value* v = ns::find(d, key);
    return v && v->asString() ? *v->asString() : std::string();
}

}  // namespace

std::string VXLauncher::targetedAppId() { return "com.quarnel.corvanehdr"; }

// Device and inode are compared instead of names, so a link to the launcher or another spelling of
// its path still counts as itself. A path that cannot be read counts as another program.
bool isThisProgram(const std::string& path) {
    struct stat self{}, other{};
    return ::stat("/proc/self/exe", &self) == 0 && ::stat(path.c_str(), &other) == 0 && self.st_dev == other.st_dev &&
           self.st_ino == other.st_ino;
}

// If the desktop names /opt/app/bridge and that is this launcher, the answer is /opt/app, so
// editorExecutable takes its folder branch and reads CFBundleExecutable there.
std::string VXLauncher::targetedAppURL() {
    const std::string found =
        ns::Workspace::sharedWorkspace().urlForApplicationWithBundleIdentifier(targetedAppId()).value_or("");
    // Beside the editor the launcher shares its bundle, and so its identifier: the editor is then
    // the bundle's own program.
    if (!found.empty() && isThisProgram(found)) return fs::path(found).parent_path().string();
    return found;
}

std::string VXLauncher::editorExecutable(const std::string& url, bool fromWorkspace) {
    if (url.empty()) return {};
    std::error_code ec;
    const fs::path location(url);
    const bool folder = fs::is_directory(location, ec);
    // For a program the property list is looked for beside it: /opt/app/editor leads to
    // /opt/app/Contents/Info.plist, then /opt/app/Resources/Info.plist.
    const fs::path bundle = folder ? location : location.parent_path();
    for (const fs::path& plist : {bundle / "Contents/Info.plist", bundle / "Resources/Info.plist"}) {
        const auto info = infoAt(plist);
        if (!info) continue;
        // The first list that can be read decides; a wrong identifier here ends the search without
        // a look at the second.
        if (text::lowerCase(stringOf(*info, "CFBundleIdentifier")) != text::lowerCase(targetedAppId())) return {};
        if (!folder) return isExecutableFile(location) && !isThisProgram(url) ? location.string() : std::string();
        const std::string exe = stringOf(*info, "CFBundleExecutable");
        // A slash could lead out of the bundle, so only a bare file name is accepted.
        if (exe.empty() || exe.find('/') != std::string::npos) return {};
        for (const fs::path& candidate : {bundle / "Contents/MacOS" / exe, bundle / exe})
            if (isExecutableFile(candidate) && !isThisProgram(candidate.string())) return candidate.string();
        return {};
    }
    // A program the desktop registered under the identifier needs no bundle beside it.
    return fromWorkspace && !folder && isExecutableFile(location) && !isThisProgram(url) ? location.string() : std::string();
}

// The lookup here accepts a lone program with no property list, so a caller with a path from the
// command line must first check it with fromWorkspace false, as VXLightroomBridgeMain does.
bool VXLauncher::launchApplicationAtURL(const std::string& url, const std::vector<std::string>& arguments,
                                        bool waitUntilFinish, bool /*silent*/) {
    // A silent run differs only in showing no alert; the desktop has no hidden launch to ask for.
    const std::string program = editorExecutable(url, true);
    if (program.empty()) {
        std::fprintf(stderr, "Error: Could not launch application: no editor at \"%s\"\n", url.c_str());
        return false;
    }
    struct Wait {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };
    // Shared with the callback, which may run long after this function has returned when nobody
    // waits.
    auto wait = std::make_shared<Wait>();
    const int pid = ns::Workspace::launchNewInstance(program, arguments, [wait](int, int) {
        std::lock_guard<std::mutex> lock(wait->mutex);
        wait->done = true;
        wait->ended.notify_all();
    });
    if (pid == 0) {
        std::fprintf(stderr, "Error: Could not launch application: %s\n", program.c_str());
        return false;
    }
    if (waitUntilFinish) {
        std::unique_lock<std::mutex> lock(wait->mutex);
        // The flag covers an editor that ended before the wait began, when the notification would
        // already be lost.
        wait->ended.wait(lock, [&] { return wait->done; });
    }
    return true;
}

std::string VXAlert::hostPath() {
    const std::string path = ns::Workspace::executableOfProcess(int(::getppid()));
    std::fprintf(stderr, "Path: %s\n", path.c_str());
    return path;
}

std::unique_ptr<QDialog> VXAlert::makeWindow(const QIcon& hostIcon) const {
    auto window = std::make_unique<QDialog>();
    window->setWindowTitle(QString::fromStdString(title));
    window->setFixedSize(450, 140);
    // Half of 450 x 140 is taken from the centre: a 1920 x 1080 screen at the origin has its
    // centre at (959, 539), which puts the window at (734, 469).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->geometry().center() - QPoint(225, 70));
    QLabel* icon = ns::makeHostIconView(hostIcon, window.get());
    icon->move(20, 20);
    const int x = icon->width() + 28;
    auto label = [&](const std::string& text, int pixels, bool bold, const char* name) {
        auto* l = new QLabel(QString::fromStdString(text), window.get());
        l->setObjectName(name);
        QFont font = l->font();
        font.setPixelSize(pixels);
        font.setBold(bold);
        l->setFont(font);
        // The size follows the font, so this comes after setFont; the message's place is computed
        // from the heading's height before the window is shown.
        l->adjustSize();
        return l;
    };
    QLabel* heading = label(title, 13, true, "titleField");
    heading->move(x, 20);
    // bottom() is the last row inside the heading, so 1 reaches the row below it and 8 is the gap.
    label(message, 11, false, "messageField")->move(x, heading->geometry().bottom() + 1 + 8);
    auto* ok = new QPushButton("OK", window.get());
    ok->setObjectName("okButton");
    QFont font = ok->font();
    font.setPixelSize(13);
    ok->setFont(font);
    ok->resize(80, ok->sizeHint().height());
    ok->move(450 - 20 - 80, 140 - 20 - ok->height());
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, window.get(), &QDialog::accept);
    return window;
}

void VXAlert::run() {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // Settled from the environment before QApplication is built, because Qt ends the process when
    // it cannot reach a display.
    const bool display = (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) &&
                         !(platform && (std::string(platform) == "offscreen" || std::string(platform) == "minimal"));
    if (!display) return;
    int argc = 1;
    char name[] = "VXLightroomBridge";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    makeWindow(ns::hostIcon(QIcon(), hostPath()))->exec();
}

int VXLightroomBridgeMain(int argc, char** argv) {
    bool wait = false, silent = false, version = false;
    std::string bundlePath;
    std::vector<std::string> passed;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-VXWait") wait = true;
        else if (a == "-VXExportPresets") silent = true, passed.push_back(a);
        else if (a == "-VXVersion") version = true, passed.push_back(a);
        else if (a == "-VXAppBundlePath") {
            if (i + 1 >= argc) break;
            bundlePath = argv[++i];
        } else passed.push_back(a);
    }
    if (version) {
        std::fputs(kVXLightroomBridgeVersion, stdout);
        std::fflush(stdout);
        return 0;
    }
    // Only image files: one editor after the other, each waited for but the last.
    bool allFiles = argc > 1;
    // The raw arguments are tested again, so one that is no regular file, such as a folder, is
    // enough to choose the single-editor path.
    for (int i = 1; i < argc && allFiles; ++i) {
        std::error_code ec;
        allFiles = fs::is_regular_file(argv[i], ec);
    }
    if (allFiles) {
        const std::string app = VXLauncher::targetedAppURL();
        // The host hands its files over and waits for them: without an editor it hears so, and
        // the status says that no file was edited.
        if (VXLauncher::editorExecutable(app, true).empty()) {
            VXAlert{"Error", "Could not find CorvaneHDR on your computer."}.run();
            return 1;
        }
        // The launch stands left of && so that a file after a failed one is still tried. With
        // three files the wait flag is true, true, false.
        bool launched = true;
        for (int i = 1; i < argc; ++i)
            launched = VXLauncher().launchApplicationAtURL(app, {argv[i], "-VXLightroomPluginOwner", "-VXPluginMode"},
                                                           i + 1 < argc, false) && launched;
        return launched ? 0 : 1;
    }
    const bool given = !bundlePath.empty();
    const std::string app = given ? bundlePath : VXLauncher::targetedAppURL();
    if (VXLauncher::editorExecutable(app, !given).empty()) {
        if (!silent) VXAlert{"Error", "Could not find CorvaneHDR on your computer."}.run();
        // This path gives 0 with or without an editor, while the file path above gives 1.
        return 0;
    }
    passed.push_back("-VXLightroomPluginOwner");
    passed.push_back("-VXPluginMode");
    VXLauncher().launchApplicationAtURL(app, passed, wait, silent);
    return 0;
}
