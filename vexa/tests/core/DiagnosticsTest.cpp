/*
 * Checks the text that diagnostics write to stderr and the reduction of a function signature to
 * its bare name. The first test captures stderr around four calls that name the caller in
 * different ways, then searches the captured text. The second hands signature strings straight to
 * functionName and needs no output.
 */
#include <vexa/core/Diagnostics.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// A named function with a return type and a parameter, so that the line has a known name to show
// and something to leave out.
void reportingFunction(int) { vexa::writeDiagnostic("Invalid roi: 0x0 at (5, 5)"); }

TEST(Diagnostics, LineCarriesTheCallersSignatureOrAPinnedOne) {
    // Capturing has to start before the first write; GetCapturedStderr ends it and returns
    // everything written in between.
    testing::internal::CaptureStderr();
    reportingFunction(1);
    vexa::writeDiagnosticAs("bool vexa::RawImageLibRaw::unpack(LibRaw *, bool &)", "Unknown pixel format 5");
    vexa::writeDiagnosticf(std::source_location::current(), "%d of %s", 3, "frames");
    vexa::writeDiagnosticAs("", "Bad vexa using #10");
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_NE(err.find("::reportingFunction Invalid roi: 0x0 at (5, 5)\n"), std::string::npos) << err;
    // Both reportingFunction and the test body return void, so a return type left in either line
    // would be found here. The pinned signature starts with "bool" and stays whole.
    EXPECT_EQ(err.find("void "), std::string::npos) << err;
    EXPECT_NE(err.find("bool vexa::RawImageLibRaw::unpack(LibRaw *, bool &) Unknown pixel format 5\n"),
              std::string::npos);
    EXPECT_NE(err.find(" 3 of frames\nBad vexa using #10\n"), std::string::npos) << err;  // no signature, no blank
}

TEST(Diagnostics, TheFunctionIsNamedWithoutItsSignature) {
    // Brackets can belong to the name, as in operator() or Table<3>, so cutting at the first one
    // isn't enough: "void (anonymous namespace)::helper(int)" would shrink to "void". A lambda
    // goes by its enclosing function.
    const std::pair<const char*, const char*> cases[] = {
        {"vexa::DirectJpegOutcome vexa::decodeJpegDirectly(const std::string&, int)", "vexa::decodeJpegDirectly"},
        {"vexa::Foo::Foo(int)", "vexa::Foo::Foo"},
        {"static std::map<int, std::vector<int> > vexa::Table<3>::rows() const", "vexa::Table<3>::rows"},
        {"bool vexa::operator<(const A&, const B&)", "vexa::operator<"},
        {"void vexa::Op::operator()(int) const", "vexa::Op::operator()"},
        {"const char* vexa::name(T) [with T = int]", "vexa::name"},
        {"void (anonymous namespace)::helper(int)", "(anonymous namespace)::helper"},
        {"void {anonymous}::helper(int)", "{anonymous}::helper"},
        {"vexa::run()::<lambda(int)>", "vexa::run"},
        {"main", "main"},
    };
    for (const auto& [signature, name] : cases) EXPECT_EQ(vexa::functionName(signature), name) << signature;
}

}  // namespace
