// The host's preset on the plug-in road, as ./run.sh starts the application: a preset file that
// names one of the user's presets changes the picture handed back, against a run without it.
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VXCore/Model/Entities/VXPreset.h"
#include "support/TestData.h"

#include "Classes/Application/UserStories/VXApplicationMain.h"
#include "Classes/Application/UserStories/VXEngineStartup.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/Services/Presets/VXPresetService.h"

namespace fs = std::filesystem;

namespace {

// The mean of the picture's channels, 0 to 255; -1 when it does not read.
double meanOf(const fs::path& file) {
    // Averages all three channels of all pixels together: a single pixel of 30, 60, 90 gives 180 /
    // 3 = 60.
    QImage image(QString::fromStdString(file.string()));
    if (image.isNull()) return -1;
    // A fixed format lets grey or indexed pictures be summed in the same way.
    image = image.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            sum += qRed(p) + qGreen(p) + qBlue(p);
        }
    // The factor 3.0 makes the whole product a double, so a large picture cannot overflow an int.
    return sum / (3.0 * image.width() * image.height());
}

class HostPresetRoad : public ::testing::Test {
protected:
    // The application beside the test programs' folder.
    static fs::path application() {
        // The folder above the working directory is tried first, then the directory itself. An
        // empty path means neither has the application, and the test is skipped.
        for (fs::path p : {fs::current_path().parent_path() / "CorvaneHDR", fs::current_path() / "CorvaneHDR"})
            if (fs::exists(p)) return p;
        return {};
    }
    // Runs the plug-in road on copies of the bracket in `job`; the first copy's path.
    fs::path run(const fs::path& app, const fs::path& bracket, const fs::path& job, const fs::path& preset, int* status) {
        fs::create_directories(job);
        std::vector<fs::path> files;
        for (const char* name : {"IMG_0959.JPG", "IMG_0960.JPG", "IMG_0961.JPG"}) {
            // The application writes its result over the first file, so it is given copies and the
            // test data stays as it was.
            fs::copy_file(bracket / name, job / name, fs::copy_options::overwrite_existing);
            // copy_file carries the permissions over, so a read-only source would give a copy that
            // the application could not write back.
            fs::permissions(job / name, fs::perms::owner_write, fs::perm_options::add);
            files.push_back(job / name);
        }
        QStringList args;
        for (const auto& f : files) args << QString::fromStdString(f.string());
        args << "-VXPresetPath" << QString::fromStdString(preset.string()) << "-VXShouldProcessAutomatically"
             << "-VXLightroomPluginOwner" << "-VXPluginMode";
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the child process at the same scoped folders in which this test stores the
        // preset; with the real home it would not find it.
        env.insert("HOME", QString::fromStdString(folders_.root().string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString(folders_.dataHome().string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(folders_.configHome().string()));
        env.insert("XDG_CACHE_HOME", QString::fromStdString((folders_.root() / "cache").string()));
        // Lets the application run without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QString::fromStdString(app.string()), args);
        // Waits up to five minutes. After a kill the second wait lets the process end before its
        // status is read; a killed or crashed run is reported as -1.
        if (!process.waitForFinished(300000)) {
            process.kill();
            process.waitForFinished();
        }
        *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        // The handed-back picture replaces the first copy, so its path is the one to measure.
        return files.front();
    }

    vxtest::ScopedUserFolders folders_;
};

TEST_F(HostPresetRoad, TheNamedPresetShowsInTheHandedBackPicture) {
    VX_REQUIRE_TESTDATA(bracket, "brackets-ghost-people");
    const fs::path app = application();
    if (app.empty()) GTEST_SKIP() << "the application is not built beside the tests";
    // The user's preset "Look", stored where the application finds it: a brighter develop step.
    fs::remove_all(folders_.resources());
    // A link cannot be made over an existing folder, so the scoped one is removed first. Lookups
    // in it then reach the real resources of the source tree.
    fs::create_directory_symlink(fs::path(VX_SOURCE_DIR) / "Resources", folders_.resources());
    const ns::Dictionary info = VXBundleAdditions::appBundle().infoDictionary();
    // find returns a pointer that is null for a missing key; the container identifier is then made
    // from an empty string.
    const ns::Value* bundleID = ns::find(info, "CFBundleIdentifier");
    // Comes before the preset is created, since the preset service depends on the container set up
    // here.
    VXEngineStartup::shared().configureContainer(VXApplicationContainerIdentifier(bundleID ? bundleID->stringValue() : ""));
    const ns::Dictionary exposure{{"Value", 2.5}};
    // The nesting is preset, layer, effect, parameter: one develop layer with one effect whose
    // Exposure is 2.5.
    const ns::Dictionary look{
        {kVXPresetIdentifierKey, "Look.vrp"},
        {"uuid", "5C6E7E2A-0B8B-4C1E-9D43-0D5E1E0A1B11"},
        {"AdjustmentLayers",
         ns::Array{ns::Dictionary{{"Identifier", "DevelopAdjustmentLayer"},
                                  {"Effects", ns::Array{ns::Dictionary{{"Identifier", "VEXADevelopCommonEffectID"},
                                                                       {"Parameters", ns::Dictionary{{"Exposure", exposure}}}}}}}}}};
    // The service returns the uuid it was given, which the exchange file below uses to name the
    // preset.
    ASSERT_EQ(VXPresetService::createPresetWithDic(look), std::string("5C6E7E2A-0B8B-4C1E-9D43-0D5E1E0A1B11"));
    // This file carries just the uuid and the identifier. The exposure is not in it, so a brighter
    // result shows that the application looked up the stored preset.
    const fs::path exchange = folders_.root() / "with" / "preset.vkp";
    fs::create_directories(exchange.parent_path());
    ASSERT_TRUE(ns::PropertyListSerialization::writePropertyList(
        ns::Value(ns::Dictionary{{"uuid", "5C6E7E2A-0B8B-4C1E-9D43-0D5E1E0A1B11"}, {kVXPresetIdentifierKey, "Look.vrp"}}),
        exchange.string(), true));

    int withStatus = -1, withoutStatus = -1;
    const fs::path with = run(app, bracket, folders_.root() / "with", exchange, &withStatus);
    // The same arguments as the first run, but no file is ever written at this preset path, so the
    // two runs differ in the preset alone.
    const fs::path without = run(app, bracket, folders_.root() / "without", folders_.root() / "without" / "preset.vkp",
                                 &withoutStatus);
    EXPECT_EQ(withStatus, 0);
    EXPECT_EQ(withoutStatus, 0);
    const double original = meanOf(bracket / "IMG_0959.JPG");
    const double plain = meanOf(without), looked = meanOf(with);
    // meanOf gives -1 for a picture that cannot be read, which would otherwise enter the
    // comparisons as a number.
    ASSERT_GT(plain, 0);
    ASSERT_GT(looked, 0);
    // Both were written back; the preset's brighter develop step shows.
    EXPECT_NE(plain, original);
    // The margin of 5 out of 255 keeps small differences between runs from passing as the preset's
    // effect: a plain mean of 100 needs more than 105.
    EXPECT_GT(looked, plain + 5.0);
}

}  // namespace
