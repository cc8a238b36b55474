#include <vexa/core/Diagnostics.h>

#include <gtest/gtest.h>

#include <string>

namespace {

void reportingFunction(int) { vexa::writeDiagnostic("Invalid roi: 0x0 at (5, 5)"); }

TEST(Diagnostics, LineCarriesTheCallersSignatureOrAPinnedOne) {
    testing::internal::CaptureStderr();
    reportingFunction(1);
    vexa::writeDiagnosticAs("bool vexa::RawImageLibRaw::unpack(LibRaw *, bool &)", "Unknown pixel format 5");
    vexa::writeDiagnosticf(std::source_location::current(), "%d of %s", 3, "frames");
    vexa::writeDiagnosticAs("", "Bad vexa using #10");
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_NE(err.find("reportingFunction(int) Invalid roi: 0x0 at (5, 5)\n"), std::string::npos) << err;
    EXPECT_NE(err.find("bool vexa::RawImageLibRaw::unpack(LibRaw *, bool &) Unknown pixel format 5\n"),
              std::string::npos);
    EXPECT_NE(err.find(" 3 of frames\nBad vexa using #10\n"), std::string::npos) << err;  // no signature, no blank
}

}  // namespace
