/*
 * Checks small helpers against temporary user folders: the application's container, localisation,
 * float comparison and bundle paths. A second group parses colour texts.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXServices/VXAssistant.h"
#include "Platform/VXServices/VXMathUtils.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXServiceUtils.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace {

TEST(VXServices, ContainerLocalisationNameAndBundle) {
    vxtest::ScopedUserFolders folders;
    const std::string container = VXAssistant::vxAppContainerPath();
    EXPECT_EQ(container, (folders.dataHome() / VXAssistant::vxAppContainerFolderName()).string());
    EXPECT_TRUE(std::filesystem::is_directory(container));
    // A key without a translation comes back unchanged, placeholder included.
    EXPECT_EQ(VXSLocalization::localizedStringForKey("%@: Blend"), "%@: Blend");
    EXPECT_NE(VXServiceUtils::applicationName().find("CorvaneHDR2018"), std::string::npos);
    // A gap of 1e-7 lies within the tolerance of 1e-6; a gap of 0.1 does not.
    EXPECT_TRUE(VXMathUtils::isFloat(1.0, 1.0 + 1e-7, 1e-6));
    EXPECT_FALSE(VXMathUtils::isFloat(1.0, 1.1, 1e-6));
    EXPECT_EQ(VXBundleAdditions::appBundle().resourcePath(), folders.resources().string());
    EXPECT_EQ(VXBundleAdditions::vexaResourcesPath(), (folders.resources() / "VEXAResources").string());
}

}  // namespace

#include "Platform/VXServices/VXCalibratedColor.h"

namespace {

TEST(CalibratedColor, HexTextsWithAndWithoutAlpha) {
    using VXColorAdditions::vxColorWithCalibratedHEXString;
    // Each pair of digits is divided by 255, so 80 gives 128 / 255; alpha is 1 when left out.
    EXPECT_EQ(vxColorWithCalibratedHEXString("#FF8000"), (VXCalibratedColor{1.0, 128 / 255.0, 0.0, 1.0}));
    EXPECT_EQ(vxColorWithCalibratedHEXString("#ff800033"), (VXCalibratedColor{1.0, 128 / 255.0, 0.0, 0x33 / 255.0}));
    EXPECT_EQ(vxColorWithCalibratedHEXString("0x000000"), (VXCalibratedColor{0, 0, 0, 1}));
    // Six or eight digits are required, so the three-digit short form fails. The sign in "#-F8000"
    // must fail too, although common number parsers accept one.
    for (const char* bad : {"", "#", "#FFF", "#FF80001", "#GG0000", "FF8000 ", "#-F8000"})
        EXPECT_FALSE(vxColorWithCalibratedHEXString(bad)) << bad;
}

}  // namespace
