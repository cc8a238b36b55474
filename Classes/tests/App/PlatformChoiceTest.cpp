// The built application as its own program, on a platform chosen for it.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An X server of the test's own, on the first free display; stopped with the object.
struct OwnDisplay {
    QProcess server;
    QString display;
    bool start() {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty()) return false;
        // The server names the display it took on its standard output once it accepts clients.
        server.start(xvfb, {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        if (!server.waitForStarted()) return false;
        QByteArray out;
        while (!out.contains('\n') && server.state() == QProcess::Running) {
            server.waitForReadyRead(1000);
            out += server.readAllStandardOutput();
        }
        display = ":" + QString::fromLatin1(out.trimmed());
        return out.contains('\n');
    }
    ~OwnDisplay() {
        server.terminate();
        if (!server.waitForFinished(10000)) server.kill();
    }
};

}  // namespace

// A display in the environment does not make the offscreen platform one that shows OpenGL
// widgets: a host's automatic run merges, applies and ends with 0 there as without a display.
TEST(PlatformChoice, AnAutomaticRunOnTheOffscreenPlatformWithADisplaySetEndsWithZero) {
    OwnDisplay x;
    if (!x.start()) GTEST_SKIP() << "no Xvfb to give the run a display";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    std::vector<fs::path> files;
    for (int i = 1; i <= 3; ++i) {
        const std::string name = "sample_bracket_" + std::to_string(i) + ".tif";
        files.push_back(root / name);
        fs::copy_file(fs::path(VX_SOURCE_DIR) / "Resources" / "Sample Image" / name, files.back());
        fs::permissions(files.back(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    }
    const std::string before = bytesOf(files.front());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"}) {
        fs::create_directories(root / name);
        env.insert(name, QString::fromStdString((root / name).string()));
    }
    env.insert("DISPLAY", x.display);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QStringList args;
    for (const auto& f : files) args << QString::fromStdString(f.string());
    args << "-VXShouldProcessAutomatically" << "-VXLightroomPluginOwner" << "-VXPluginMode";
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(VX_APP, args);
    ASSERT_TRUE(app.waitForStarted());
    ASSERT_TRUE(app.waitForFinished(240000)) << app.readAll().toStdString();
    const std::string log = app.readAll().toStdString();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << log;
    EXPECT_EQ(app.exitCode(), 0) << log;
    EXPECT_EQ(log.find("QOpenGLWidget is not supported"), std::string::npos) << log;
    EXPECT_FALSE(bytesOf(files.front()) == before) << "the host's file was not rewritten";
}
