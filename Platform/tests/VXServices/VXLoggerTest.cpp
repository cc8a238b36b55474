/*
 * Sends one line through the logger and reads it back from the file set as its output, then checks
 * that the external links come from a property list in the resources folder.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "Platform/VXServices/VXSLogger.h"
#include "Platform/VXServices/VXServiceUtils.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace {

TEST(VXServices, LoggerCopiesLinesToItsOutputAndLinksComeFromTheBundle) {
    vxtest::ScopedUserFolders folders;
    const auto out = folders.root() / "app.log";
    VXLogger::instance().setOutputPath(out.string());
    testing::internal::CaptureStderr();
    VXSLOG("hello %d", 7);
    testing::internal::GetCapturedStderr();
    // The logger is one shared instance, so a path left set would outlast this test and its
    // folder.
    VXLogger::instance().setOutputPath({});
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    EXPECT_NE(line.find("hello 7"), std::string::npos);
    // The function's name, not its signature.
    EXPECT_NE(line.find("_Test::TestBody: hello 7"), std::string::npos) << line;
    EXPECT_EQ(line.find("void "), std::string::npos) << line;
    EXPECT_EQ(line.find("()"), std::string::npos) << line;

    // Asked before the file exists and again after, so an empty first answer must not be kept.
    EXPECT_TRUE(VXServiceUtils::externalProperties().empty());
    std::ofstream(folders.resources() / "ExternalProperties.plist")
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Site</key><string>https://example.com</string></dict></plist>";
    EXPECT_EQ(VXServiceUtils::externalProperties().at("Site").stringValue(), "https://example.com");
}

}  // namespace
