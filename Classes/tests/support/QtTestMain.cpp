#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Classes/Common/VXImageUtils+Cache.h"
#include "support/LightOnboarding.h"
#include "support/PrivateXServer.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/Foundation/OperationQueue.h"

// The application's tests run with one QApplication on the offscreen platform. Whatever a test
// writes to the user's folders (panel states, defaults, caches) lands in a temporary folder of
// its own unless the test points them elsewhere itself.
int main(int argc, char** argv) {
#if VX_TESTS_ON_X11
    // Programs that test what the X server tells the application run on a server of their own;
    // without one their tests skip (apptest::xServerDisplay() is empty).
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing = listing || std::string(argv[i]) == "--gtest_list_tests";
    static std::unique_ptr<apptest::PrivateXServer> server;
    if (!listing) server = std::make_unique<apptest::PrivateXServer>();
    if (server && !server->display().empty()) {
        setenv("DISPLAY", server->display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("VX_TEST_X_DISPLAY", server->display().c_str(), 1);
        // No session bus belongs to the private server: without an address libdbus would try to
        // launch one for it through dbus-launch, and where that is missing it loses the buffer it
        // read the attempt's answer into (a leak the sanitizer reports at exit).
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    } else {
        unsetenv("VX_TEST_X_DISPLAY");
    }
#endif
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string pattern = (std::filesystem::temp_directory_path() / "corvanehdr-tests-XXXXXX").string();
    const char* root = mkdtemp(pattern.data());
    if (root) {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const std::string dir = std::string(root) + "/" + name;
            std::filesystem::create_directories(dir);
            setenv(name, dir.c_str(), 1);
        }
    }
    int status = 0;
    {
        QApplication app(argc, argv);
        apptest::installLightOnboarding();
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
        // Thumbnails still loading and blocks of the global queues would run on into the
        // process's exit, among statics already destroyed.
        VXImageUtilsCache::loadThumbOperationQueue().waitUntilAllOperationsAreFinished();
        ns::OperationQueue::stopStartingOperations();
        ns::Application::sharedApplication().finishGlobalQueues();
    }
    if (root) {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    return status;
}
