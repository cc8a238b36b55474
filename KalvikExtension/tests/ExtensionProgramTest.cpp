#include <Platform/ImageIO/ImageSource.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/ExtensionFixture.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {

// Waits for a line of the program's standard output that contains the text.
bool waitForOutput(QProcess& process, QByteArray& seen, const QByteArray& text, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!seen.contains(text)) {
        if (std::chrono::steady_clock::now() > end || process.state() == QProcess::NotRunning) return false;
        process.waitForReadyRead(200);
        seen += process.readAllStandardOutput();
    }
    return true;
}

}  // namespace

// The built extension, started as the host would start it on a fresh home, edits the photo in
// the host's window without the application's welcome tour and hands back one 16-bit sRGB TIFF
// page with the photo's EXIF and the adjustment data.
TEST(ExtensionProgram, EditsThePhotoAndHandsBackTheRenderedTiff) {
    VX_REQUIRE_TESTDATA(photo, "brackets-ghost-people/IMG_0960.JPG");
    vxtest::TempDir temp;
    // A first run: nothing seen, nothing set.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        fs::create_directories(temp / name);
        env.insert(name, QString::fromStdString((temp / name).string()));
    }
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const fs::path rendered = temp / "FullSizeRender.tiff";

    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(VX_EXTENSION_PROGRAM,
                  {QString::fromStdString(photo.string()), "-PHRenderedContentPath", QString::fromStdString(rendered.string())});
    ASSERT_TRUE(process.waitForStarted());
    QByteArray seen;
    ASSERT_TRUE(waitForOutput(process, seen, "PHHost: editing", std::chrono::seconds(60))) << seen.toStdString();
    ASSERT_TRUE(waitForOutput(process, seen, "\"Processing...\" shown", std::chrono::seconds(60))) << seen.toStdString();
    // Loaded at once: no tour stands before the photo (it would hold the load until Skip).
    ASSERT_TRUE(waitForOutput(process, seen, "the photo has loaded", std::chrono::seconds(120))) << seen.toStdString();
    EXPECT_FALSE(seen.contains("qt.webenginecontext")) << "the tour's page was made";
    process.write("finish\n");
    ASSERT_TRUE(waitForOutput(process, seen, "PHHost: finished", std::chrono::seconds(120))) << seen.toStdString();
    ASSERT_TRUE(process.waitForFinished(120000));
    seen += process.readAllStandardOutput();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << seen.toStdString();
    EXPECT_TRUE(seen.contains("PHHost: adjustment com.quarnel.corvanehdr.photoextension 1.0 26 bytes")) << seen.toStdString();

    exttest::expectRenderedPhoto(rendered.string(), photo.string(), 900, 600);
}
