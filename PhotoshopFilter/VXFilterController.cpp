/*
 * Sends an image from the host to the editor through a temporary TIFF and reads the result back
 * from the same file. createFilteredImage drives it all: it writes the file, adds the EXIF block,
 * finds the program, starts it and blocks until it has ended. The end is reported on a side thread
 * through a shared Wait, which either quits a local event loop behind a modal window or wakes a
 * plain condition variable. Whether anything was applied is told by comparing the file's bytes
 * before and after; a null image stands for no change as well as for failure.
 */
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>

#include <exiv2/exiv2.hpp>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "PhotoshopFilter/VXFilterPlugin.h"
#include "Platform/AppKit/Qt/HostIcon.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/ImageIO/ImageSource.h"
#include "Platform/ImageIO/ImageWriter.h"

namespace vxfilter {

namespace {

std::optional<std::vector<uint8_t>> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Relative paths are refused, since they would be resolved against the working folder of the host.
bool isProgram(const std::filesystem::path& path) {
    std::error_code ec;
    return path.is_absolute() && std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// The file this module was loaded from.
std::filesystem::path modulePath() {
    // The address of a function in this module leads to the module's own file, where
    // /proc/self/exe would name the host.
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&isProgram), &info) || !info.dli_fname) return {};
    std::error_code ec;
    const auto path = std::filesystem::canonical(info.dli_fname, ec);
    return ec ? std::filesystem::path() : path;
}

// The module runs inside the host, so its own process id names the host's program. Without a slash
// the search result plus 1 wraps to 0 and the whole path is kept.
std::string hostProcessName() {
    const std::string path = ns::Workspace::executableOfProcess(::getpid());
    return path.substr(path.find_last_of('/') + 1);
}

// Someone can answer a window: a Qt application on a real display.
bool canShowWindows() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    const QString platform = QGuiApplication::platformName();
    return !platform.isEmpty() && platform != "offscreen" && platform != "minimal";
}

void showAlert(const std::string& message, const std::string& informative) {
    std::fprintf(stderr, "Alert: %s (%s)\n", message.c_str(), informative.c_str());
    if (canShowWindows())
        QMessageBox::critical(nullptr, QString::fromStdString(message), QString::fromStdString(informative), QMessageBox::Ok);
}

// The end of the editor, heard on a side thread and handed to whoever waits.
struct Wait {
    // Guards done and loop, which two threads use. The loop is set only while the window version
    // of waitForEnd runs; the blocking version leaves it null.
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    QPointer<QEventLoop> loop;
};

void waitForEnd(const std::shared_ptr<Wait>& wait, bool showDialog) {
    if (canShowWindows()) {
        // A modal wait window over the host while the editor runs.
        const auto window = makeWaitWindow(showDialog);
        window->show();
        QEventLoop loop;
        {
            // The flag is read and the loop published under one lock: an editor that ended earlier
            // is seen here, and one that ends later finds the loop to quit. With a gap between the
            // two steps the end could be missed and exec would not return.
            std::lock_guard<std::mutex> lock(wait->mutex);
            if (wait->done) return;
            wait->loop = &loop;
        }
        loop.exec(QEventLoop::DialogExec);
        // The side thread may be reading the pointer, so it is cleared under the lock while the
        // loop still exists.
        std::lock_guard<std::mutex> lock(wait->mutex);
        wait->loop = nullptr;
        return;
    }
    std::unique_lock<std::mutex> lock(wait->mutex);
    wait->ended.wait(lock, [&] { return wait->done; });
}

}  // namespace

std::unique_ptr<QDialog> makeWaitWindow(bool showDialog) {
    auto window = std::make_unique<QDialog>();
    window->setWindowTitle(kAppName);
    window->setModal(true);
    auto* layout = new QHBoxLayout(window.get());
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(8);
    const QIcon icon = ns::hostIcon(QApplication::windowIcon(), ns::Workspace::executableOfProcess(::getpid()));
    layout->addWidget(ns::makeHostIconView(icon, window.get()), 0, Qt::AlignTop);
    auto* info = new QLabel(showDialog ? "Plugin started..." : "Plugin started in automatic mode...", window.get());
    info->setObjectName("infoField");
    layout->addWidget(info, 1, Qt::AlignTop);
    return window;
}

// With no title, no dialog and a host named photoshop the list is the image path, -VXPresetPath,
// the preset path, -VXShouldProcessAutomatically, -VXPhotoshopPluginOwner, -VXPluginMode.
std::vector<std::string> handOverArguments(const std::string& imagePath, const HandOver& handOver,
                                           const std::string& hostName) {
    std::vector<std::string> args{imagePath, "-VXPresetPath", handOver.presetPath};
    if (handOver.title) {
        args.push_back("-VXPluginOriginalImageName");
        args.push_back(*handOver.title);
    }
    if (!handOver.showDialog) args.push_back("-VXShouldProcessAutomatically");
    args.push_back(hostName.find("Elements") != std::string::npos ? "-VXElementsPluginOwner" : "-VXPhotoshopPluginOwner");
    args.push_back("-VXPluginMode");
    return args;
}

bool addExifFromData(const std::vector<uint8_t>& exif, const std::string& path) {
    // Nothing to copy counts as success.
    if (exif.empty()) return true;
    try {
        auto image = Exiv2::ImageFactory::open(path);
        if (!image.get()) return false;
        image->readMetadata();
        Exiv2::ExifData data;
        // Hosts hand the block with or without its "Exif\0\0" header.
        size_t offset = exif.size() > 6 && std::equal(exif.begin(), exif.begin() + 6, "Exif\0\0") ? 6 : 0;
        // A 106-byte block that starts with the header is decoded from byte 6 with a length of
        // 100.
        Exiv2::ExifParser::decode(data, exif.data() + offset, uint32_t(exif.size() - offset));
        Exiv2::ExifThumb(data).erase();
        for (const char* key : {"Exif.Image.Orientation", "Exif.Image.0x0118", "Exif.Image.0x0119"}) {
            auto it = data.findKey(Exiv2::ExifKey(key));
            if (it != data.end()) data.erase(it);
        }
        image->setExifData(data);
        image->writeMetadata();
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot copy the EXIF block into %s: %s\n", path.c_str(), e.what());
        return false;
    }
}

std::optional<std::string> editorProgram() {
    namespace fs = std::filesystem;
    // The host's own setting overrides every place below.
    if (auto configured = ns::Workspace::sharedWorkspace().urlForApplicationWithBundleIdentifier(kAppBundleIdentifier))
        return configured;
    // The order is the priority: the first candidate that is an executable file wins. A configured
    // location was returned above without that test.
    std::vector<fs::path> candidates;
    // Installed together: the bundle <Name>.plugin sits in a plug-ins folder beside the program.
    for (fs::path p = modulePath(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
        // For /opt/ps/Plug-ins/X.plugin the program is sought in /opt/ps/Plug-ins, /opt/ps and
        // /opt/ps/bin.
        if (p.extension() != ".plugin") continue;
        const fs::path folder = p.parent_path();
        for (const fs::path& dir : {folder, folder.parent_path(), folder.parent_path() / "bin"})
            candidates.push_back(dir / kAppName);
        break;
    }
#ifdef VX_EDITOR_INSTALL_PROGRAM
    candidates.emplace_back(VX_EDITOR_INSTALL_PROGRAM);
#endif
    if (const char* path = std::getenv("PATH")) {
        std::string list = path;
        // The list "/usr/bin::bin" yields /usr/bin, an empty entry and bin, and only the first is
        // absolute. After the last entry start becomes size + 1, which stops the loop.
        for (size_t start = 0; start <= list.size();) {
            const size_t end = std::min(list.find(':', start), list.size());
            const fs::path dir = list.substr(start, end - start);
            if (dir.is_absolute()) candidates.push_back(dir / kAppName);
            start = end + 1;
        }
    }
    for (const fs::path& candidate : candidates)
        if (isProgram(candidate)) return candidate.lexically_normal().string();
    return std::nullopt;
}

std::string editorLogPath() {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(ns::FileManager::cachesDirectory()) / kAppName;
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Without a folder of its own the editor's output is dropped, never the host's to show.
    return ec ? std::string("/dev/null") : (folder / "photoshop-filter-editor.log").string();
}

imageio::ImageRef createFilteredImage(const HandOver& handOver) {
    if (!handOver.image || handOver.presetPath.empty()) return nullptr;
    // The image file sits beside the preset in the run's private folder.
    const std::string folder = handOver.presetPath.substr(0, handOver.presetPath.find_last_of('/'));
    std::string imagePath = folder + "/image-XXXXXX.tiff";
    // mkstemps creates the file and writes its name into imagePath; 5 is the length of ".tiff",
    // the part after the X characters.
    const int fd = ::mkstemps(imagePath.data(), 5);
    if (fd < 0) {
        std::fprintf(stderr, "cannot create the image file in %s\n", folder.c_str());
        return nullptr;
    }
    ::close(fd);
    // Deletes the image file on every return below, early or late, so it is set up only once the
    // name is final.
    struct Remove {
        std::string path;
        ~Remove() {
            if (::unlink(path.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", path.c_str());
        }
    } remove{imagePath};

    imageio::Dictionary properties = handOver.properties;
    properties.set(imageio::key::Depth, handOver.image->bitsPerComponent == 16 ? 16 : 8);
    if (!imageio::writeImageFile(imagePath, "public.tiff", *handOver.image, properties)) {
        std::fprintf(stderr, "cannot write the image for %s to %s\n", kAppName, imagePath.c_str());
        return nullptr;
    }
    // A failed copy is logged and ignored, so the edit goes on without EXIF. The bytes to compare
    // with are read after this step, or the added block would itself look like an edit.
    addExifFromData(handOver.exif, imagePath);
    const auto original = fileBytes(imagePath);
    if (!original) return nullptr;

    const auto app = editorProgram();
    if (!app) {
        showAlert("Error", std::string("Could not find ") + kAppName + " on your computer.");
        return nullptr;
    }
    auto wait = std::make_shared<Wait>();
    const int pid = ns::Workspace::launchNewInstance(*app, handOverArguments(imagePath, handOver, hostProcessName()),
                                                     [wait](int, int) {
                                                         std::lock_guard<std::mutex> lock(wait->mutex);
                                                         wait->done = true;
                                                         // This runs on a side thread, so quit is queued to
                                                         // the loop's own thread. Posted before exec starts,
                                                         // it waits there and still ends the loop, while a
                                                         // direct call would be lost.
                                                         if (wait->loop)
                                                             QMetaObject::invokeMethod(wait->loop, "quit", Qt::QueuedConnection);
                                                         wait->ended.notify_all();
                                                     },
                                                     editorLogPath());
    // Has to return before waitForEnd, as there is no process whose end could finish the wait.
    if (pid == 0) {
        std::fprintf(stderr, "cannot start %s\n", app->c_str());
        return nullptr;
    }
    waitForEnd(wait, handOver.showDialog);

    // A file the editor rewrote with identical bytes counts as untouched, and one that is gone
    // gives null as well.
    const auto now = fileBytes(imagePath);
    if (!now || *now == *original) return nullptr;  // closed without applying
    auto source = imageio::ImageSource::createWithData(*now);
    return source ? source->createImage(0) : nullptr;
}

}  // namespace vxfilter
