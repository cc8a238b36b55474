#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include <gtest/gtest.h>

#include "LightroomBridge/VXLauncher.h"
#include "Platform/AppKit/Qt/HostIcon.h"

namespace fs = std::filesystem;

namespace {

// A file that does not exist reads as an empty string, which lets waitForEnds poll the log before
// an editor has made it.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Inside single quotes the shell takes everything literally, so a quote has to close them, stand
// escaped and open them again: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Searching backwards from position 0 can match only at the start of a line; an empty prefix keeps
// every line.
std::vector<std::string> lines(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vxlrbridge-XXXXXX";
        root = ::mkdtemp(pattern);
        fs::create_directories(root / "config");
        log = root / "editor.log";
        // A copy away from the build folder, whose bundle would name the real editor.
        fs::create_directories(root / "bin");
        launcher = root / "bin/VXLightroomBridge";
        fs::copy_file(VX_LAUNCHER, launcher);
    }
    void TearDown() override { fs::remove_all(root); }

    // The desktop knows the editor by its identifier.
    void registerEditor(const std::string& path) {
        const std::string plist =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>VXWorkspaceApplications</key><dict>"
            "<key>com.quarnel.corvanehdr</key><dict><key>name</key><string>CorvaneHDR</string><key>path</key><string>" +
            path + "</string></dict></dict></dict></plist>\n";
        defaultsPlist = plist;
    }

    // Runs the launcher; its standard output, standard error in `err`.
    std::string launch(const std::vector<std::string>& args, std::string* err = nullptr) {
        // Written before every run, so an editor registered between two launches counts from the
        // next one.
        writeDefaults();
        // The three folders point below root, which keeps the settings of the person running the
        // tests out of the run.
        std::string command = "env XDG_CONFIG_HOME=" + quoted((root / "config").string()) +
                              " XDG_CACHE_HOME=" + quoted((root / "cache").string()) +
                              " XDG_DATA_HOME=" + quoted((root / "data").string()) + " VX_STANDIN_LOG=" + quoted(log.string()) +
                              " VX_STANDIN_DELAY_MS=150 timeout 60 " + quoted(launcher.string());
        for (const auto& a : args) command += " " + quoted(a);
        command += " 2>" + quoted((root / "stderr").string());
        FILE* p = ::popen(command.c_str(), "r");
        std::string out;
        char buffer[256];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
        // pclose gives a wait status, not an exit code: an exit with 1 arrives as 256. The tests
        // therefore compare it only with 0.
        status = ::pclose(p);
        if (err) *err = readAll(root / "stderr");
        return out;
    }
    void writeDefaults() {
        // No file at all stands for a desktop that knows no editor.
        if (defaultsPlist.empty()) return;
        std::ofstream(defaultsFile()) << defaultsPlist;
    }
    // Where the standard settings of the "CorvaneHDR" suite live.
    fs::path defaultsFile() const { return root / "config/CorvaneHDR.plist"; }
    // Until the editors started have all ended (bounded, so a lost editor fails the test).
    void waitForEnds(size_t n) {
        // 2000 rounds of 10 ms give about 20 seconds; after that the caller's own check of the log
        // reports what is missing.
        for (int i = 0; i < 2000 && lines(readAll(log), "END ").size() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    fs::path file(const std::string& name) {
        std::ofstream(root / name) << "x";
        return root / name;
    }

    fs::path root, log, launcher;
    std::string defaultsPlist;
    int status = -1;
};

}  // namespace

TEST_F(LauncherTest, VersionIsPrintedAloneAndNothingStarts) {
    registerEditor(VX_STANDIN_EDITOR);
    EXPECT_EQ(launch({"-VXVersion"}), "1.0.11");
    // The version switch wins over the file and the wait, and no line break follows the number.
    EXPECT_EQ(launch({file("a.tif").string(), "-VXVersion", "-VXWait"}), "1.0.11");
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(fs::exists(log));
}

TEST_F(LauncherTest, FilesStartOneEditorEachWaitingForAllButTheLast) {
    registerEditor(VX_STANDIN_EDITOR);
    const auto a = file("a.tif"), b = file("b.tif"), c = file("c.tif");
    launch({a.string(), b.string(), c.string()});
    EXPECT_EQ(status, 0);
    // launch() returns while the third editor may still run, so its END line is waited for; this
    // also keeps TearDown from removing the folder under it.
    waitForEnds(3);
    const auto all = lines(readAll(log), "");
    std::vector<std::string> events;
    for (const auto& l : all)
        if (l.rfind("ARGS ", 0) == 0 || l.rfind("END ", 0) == 0) events.push_back(l);
    ASSERT_EQ(events.size(), 6u) << readAll(log);
    EXPECT_EQ(events[0], "ARGS " + a.string() + "|-VXLightroomPluginOwner|-VXPluginMode");
    // The order proves the waiting: b starts only after a has ended. Editors running side by side
    // could log their ARGS lines together.
    EXPECT_EQ(events[1], "END " + a.string());
    EXPECT_EQ(events[2], "ARGS " + b.string() + "|-VXLightroomPluginOwner|-VXPluginMode");
    EXPECT_EQ(events[3], "END " + b.string());
    EXPECT_EQ(events[4], "ARGS " + c.string() + "|-VXLightroomPluginOwner|-VXPluginMode");
}

TEST_F(LauncherTest, AFolderSwitchesToOneEditorForTheWholeList) {
    registerEditor(VX_STANDIN_EDITOR);
    const auto a = file("a.tif");
    fs::create_directories(root / "folder");
    // The folder makes the launcher treat the list as plain arguments. -VXWait is consumed, and
    // -VXAppBundlePath has no value and is dropped, so neither appears in the expected line.
    launch({a.string(), (root / "folder").string(), "-VXWait", "-VXAppBundlePath"});
    const auto args = lines(readAll(log), "ARGS ");
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0], "ARGS " + a.string() + "|" + (root / "folder").string() + "|-VXLightroomPluginOwner|-VXPluginMode");
}

TEST_F(LauncherTest, ABundlePathIsCheckedByItsIdentifierInAnyCase) {
    const fs::path bundle = root / "Editor";
    fs::create_directories(bundle / "Resources");
    // No editor is registered here, so it can be found only through the bundle:
    // Contents/MacOS/editor does not exist, and the search goes on to the file beside Resources.
    fs::copy_file(VX_STANDIN_EDITOR, bundle / "editor");
    std::ofstream(bundle / "Resources/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
           "<string>COM.Quarnel.CorvaneHDR</string><key>CFBundleExecutable</key><string>editor</string></dict></plist>\n";
    launch({"-VXAppBundlePath", bundle.string(), "-VXWait", "some-argument"});
    auto args = lines(readAll(log), "ARGS ");
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0], "ARGS some-argument|-VXLightroomPluginOwner|-VXPluginMode");
    // Another identifier: not the editor.
    std::ofstream(bundle / "Resources/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
           "<string>com.other.app</string><key>CFBundleExecutable</key><string>editor</string></dict></plist>\n";
    std::string err;
    launch({"-VXAppBundlePath", bundle.string(), "-VXWait", "x"}, &err);
    EXPECT_NE(err.find("Could not find CorvaneHDR on your computer."), std::string::npos) << err;
    // The log still holds the line of the first launch, so a count of one means the second started
    // nothing.
    EXPECT_EQ(lines(readAll(log), "ARGS ").size(), 1u);
}

TEST_F(LauncherTest, NoEditorAlertsUnlessSilent) {
    std::string err;
    launch({"-VXWait", "x"}, &err);
    // The argument x is no file here, so the single-editor path runs, which ends with 0 even
    // without an editor.
    EXPECT_EQ(status, 0);
    EXPECT_NE(err.find("Could not find CorvaneHDR on your computer."), std::string::npos) << err;
    launch({"-VXExportPresets", "x"}, &err);
    EXPECT_EQ(err, "");
    EXPECT_FALSE(fs::exists(log));
    // Files handed over with no editor to take them: said, and a status that is not success.
    launch({file("a.tif").string(), file("b.tif").string()}, &err);
    EXPECT_NE(status, 0);
    EXPECT_NE(err.find("Could not find CorvaneHDR on your computer."), std::string::npos) << err;
    // An editor that is registered but cannot be started fails the run as well.
    const fs::path broken = root / "broken-editor";
    // The file is regular and executable, so it passes the lookup and the failure has to come from
    // the start itself.
    std::ofstream(broken) << "\x01\x02 not a program";
    fs::permissions(broken, fs::perms::owner_all);
    registerEditor(broken.string());
    launch({file("a.tif").string()}, &err);
    EXPECT_NE(status, 0);
}

// The alert shows the icon the desktop's theme has for the program that started the launcher,
// at its own size, beside the title and the message; without one an empty 50 x 50 area.
TEST(LauncherAlert, TheHostsIconStandsBesideTheTitleAndTheMessage) {
    char pattern[] = "/tmp/vxlralert-XXXXXX";
    const fs::path themes = ::mkdtemp(pattern);
    fs::create_directories(themes / "hicolor/48x48/apps");
    std::ofstream(themes / "hicolor/index.theme")
        << "[Icon Theme]\nName=hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n";
    int argc = 1;
    char name[] = "vx_lightroombridge_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QPixmap picture(48, 48);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString((themes / "hicolor/48x48/apps/vx-test-catalogue.png").string())));
    QIcon::setThemeSearchPaths({QString::fromStdString(themes.string())});
    QIcon::setThemeName("hicolor");
    // The last part of the path equals the picture's file name without its ending; the program
    // itself need not exist.
    const QIcon host = ns::hostIcon(QIcon(), "/opt/catalogue/bin/vx-test-catalogue");
    ASSERT_FALSE(host.isNull());
    EXPECT_TRUE(ns::hostIcon(QIcon(), "/opt/catalogue/bin/vx-test-no-icon").isNull());

    const VXAlert alert{"Error", "Could not find CorvaneHDR on your computer."};
    for (const bool withIcon : {true, false}) {
        SCOPED_TRACE(withIcon ? "with the host's icon" : "without one");
        const auto window = alert.makeWindow(withIcon ? host : QIcon());
        EXPECT_EQ(window->size(), QSize(450, 140));
        const auto* icon = window->findChild<QLabel*>("hostIcon");
        const auto* heading = window->findChild<QLabel*>("titleField");
        const auto* message = window->findChild<QLabel*>("messageField");
        const auto* ok = window->findChild<QPushButton*>("okButton");
        ASSERT_TRUE(icon && heading && message && ok);
        // An icon that is found keeps its 48 pixels and an empty one reserves 50, so the texts
        // start at x = 76 or 78.
        EXPECT_EQ(icon->geometry(), QRect(QPoint(20, 20), withIcon ? QSize(48, 48) : QSize(50, 50)));
        EXPECT_EQ(icon->pixmap().isNull(), !withIcon);
        if (withIcon) {
            EXPECT_EQ(icon->pixmap().toImage().pixelColor(24, 24), QColor(Qt::red));
        }
        EXPECT_EQ(heading->text(), "Error");
        EXPECT_TRUE(heading->font().bold());
        EXPECT_EQ(heading->pos(), QPoint(icon->width() + 28, 20));
        EXPECT_EQ(message->text(), "Could not find CorvaneHDR on your computer.");
        EXPECT_EQ(message->pos(), QPoint(icon->width() + 28, heading->geometry().bottom() + 1 + 8));
        EXPECT_EQ(ok->text(), "OK");
        EXPECT_EQ(ok->width(), 80);
        // QRect::right() is x + width - 1, so adding 1 gives the outer edge: 350 + 80 = 430.
        EXPECT_EQ(ok->geometry().right() + 1, 450 - 20);
        EXPECT_EQ(ok->geometry().bottom() + 1, 140 - 20);
    }
    fs::remove_all(themes);
}
