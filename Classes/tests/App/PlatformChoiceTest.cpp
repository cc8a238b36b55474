// The built application as its own program, on a platform chosen for it.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>
#include <lcms2.h>

#include "Classes/tests/support/Slowdown.h"
#include "support/TestData.h"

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

// A home of the run's own under `root`, and no display at all unless one is added.
QProcessEnvironment ownEnvironment(const fs::path& root) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"}) {
        fs::create_directories(root / name);
        env.insert(name, QString::fromStdString((root / name).string()));
    }
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    return env;
}

// Copies of the files, writable, in `root`.
std::vector<fs::path> copiesOf(const std::vector<fs::path>& files, const fs::path& root) {
    std::vector<fs::path> copies;
    for (const fs::path& f : files) {
        copies.push_back(root / f.filename());
        fs::copy_file(f, copies.back(), fs::copy_options::overwrite_existing);
        fs::permissions(copies.back(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    }
    return copies;
}

struct Ended {
    bool finished = false;
    int code = -1;
    std::string out, err;
};

Ended runApp(const QProcessEnvironment& env, const std::vector<fs::path>& files, const QStringList& options, int waitMs) {
    QStringList args;
    for (const auto& f : files) args << QString::fromStdString(f.string());
    args << options;
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(VX_APP, args);
    Ended e;
    if (!app.waitForStarted()) return e;
    e.finished = app.waitForFinished(waitMs * testsupport::kSlowdown) && app.exitStatus() == QProcess::NormalExit;
    if (!e.finished) {
        app.kill();
        app.waitForFinished();
    }
    e.code = app.exitCode();
    e.out = app.readAllStandardOutput().toStdString();
    e.err = app.readAllStandardError().toStdString();
    return e;
}

std::vector<fs::path> shippedSample() {
    std::vector<fs::path> files;
    for (int i = 1; i <= 3; ++i)
        files.push_back(fs::path(VX_SOURCE_DIR) / "Resources" / "Sample Image" / ("sample_bracket_" + std::to_string(i) + ".tif"));
    return files;
}

const QStringList kAutomaticLightroomRun{"-VXShouldProcessAutomatically", "-VXLightroomPluginOwner", "-VXPluginMode"};

std::string profileDescription(const Exiv2::DataBuf& icc) {
    cmsHPROFILE p = cmsOpenProfileFromMem(icc.pData_, cmsUInt32Number(icc.size_));
    if (!p) return {};
    char text[256] = {};
    cmsGetProfileInfoASCII(p, cmsInfoDescription, "en", "US", text, sizeof text);
    cmsCloseProfile(p);
    return text;
}

}  // namespace

// The main job: the sample bracket as Lightroom hands it over, merged and written back over the
// first file. The sRGB camera JPEG comes back sRGB, and its EXIF colour space says what its
// embedded profile is (read back with exiv2).
TEST(PlatformChoice, TheMainJobHandsBackAnSRGBJpegWhoseTagsAgreeWithItsProfile) {
    std::vector<fs::path> sample;
    for (const char* name : {"IMG_0959.JPG", "IMG_0960.JPG", "IMG_0961.JPG"}) {
        sample.push_back(vxtest::testDataFile(std::string("brackets-ghost-people/") + name));
        if (sample.back().empty()) GTEST_SKIP() << "sample file not present: " << name;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    const std::vector<fs::path> files = copiesOf(sample, root);
    const std::string before = bytesOf(files.front());
    QProcessEnvironment env = ownEnvironment(root);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const Ended run = runApp(env, files, QStringList{"-VXPresetPath", QString::fromStdString((root / "preset.vkp").string())} +
                                             kAutomaticLightroomRun, 280000);
    ASSERT_TRUE(run.finished) << run.err;
    ASSERT_EQ(run.code, 0) << run.err;
    ASSERT_NE(bytesOf(files.front()), before) << "the host's file was not rewritten";

    Exiv2::XmpParser::initialize();
    auto source = Exiv2::ImageFactory::open(sample.front().string());
    source->readMetadata();
    ASSERT_EQ(source->exifData()["Exif.Photo.ColorSpace"].toLong(), 1) << "the sample is no sRGB picture";
    auto written = Exiv2::ImageFactory::open(files.front().string());
    ASSERT_TRUE(written.get());
    written->readMetadata();
    EXPECT_EQ(written->mimeType(), "image/jpeg");
    const auto tag = written->exifData().findKey(Exiv2::ExifKey("Exif.Photo.ColorSpace"));
    ASSERT_NE(tag, written->exifData().end());
    if (written->iccProfileDefined()) {
        const std::string profile = profileDescription(*written->iccProfile());
        EXPECT_NE(profile.find("sRGB"), std::string::npos) << "handed back in " << profile;
        EXPECT_EQ(tag->toLong(), profile.find("sRGB") != std::string::npos ? 1 : 0xFFFF) << profile;
    } else {
        EXPECT_EQ(tag->toLong(), 1);
    }
}

// Without any display the automatic road runs offscreen by itself; a start that waits for a user
// says in one line that it needs a display and ends with 1, before any window is tried.
TEST(PlatformChoice, WithoutADisplayAnAutomaticRunGoesOffscreenAndAnInteractiveOneSaysSo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    const std::vector<fs::path> files = copiesOf(shippedSample(), root);
    const std::string before = bytesOf(files.front());
    const QProcessEnvironment env = ownEnvironment(root);

    const Ended interactive = runApp(env, {files.front()}, {}, 60000);
    ASSERT_TRUE(interactive.finished) << interactive.err;
    EXPECT_EQ(interactive.code, 1) << interactive.err;
    EXPECT_EQ(std::count(interactive.err.begin(), interactive.err.end(), '\n'), 1) << interactive.err;
    EXPECT_NE(interactive.err.find("needs a display"), std::string::npos) << interactive.err;
    EXPECT_EQ(bytesOf(files.front()), before);

    const Ended automatic = runApp(env, files, kAutomaticLightroomRun, 240000);
    ASSERT_TRUE(automatic.finished) << automatic.err;
    EXPECT_EQ(automatic.code, 0) << automatic.err;
    EXPECT_NE(bytesOf(files.front()), before) << "the host's file was not rewritten";
}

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
    ASSERT_TRUE(app.waitForFinished(240000 * testsupport::kSlowdown)) << app.readAll().toStdString();
    const std::string log = app.readAll().toStdString();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << log;
    EXPECT_EQ(app.exitCode(), 0) << log;
    EXPECT_EQ(log.find("QOpenGLWidget is not supported"), std::string::npos) << log;
    EXPECT_FALSE(bytesOf(files.front()) == before) << "the host's file was not rewritten";
}
