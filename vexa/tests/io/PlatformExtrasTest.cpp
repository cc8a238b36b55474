/*
 * Checks the camera table printed for a folder of raws, and the chromatic aberration estimate on
 * pictures computed here. Both report partly through console text, so the tests capture it and
 * parse it: rows are counted against the announced total, and search passes by their log lines.
 * The sample raws are optional, and their test is skipped without them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include <vexa/io/imageio/CameraParameterCollection.h>
#include <vexa/io/imageio/ChromaticAberrationEstimate.h>

#include "support/Capture.h"
#include "support/TestData.h"

namespace {

// gtest allows one stdout capture at a time, so `f` must not start another.
std::string stdoutOf(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no empty line: "a\nb\n" gives two lines, which the exact row counts
    // below rely on.
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

TEST(CameraTable, OneRowPerModelOverTheSampleRaws) {
    const std::filesystem::path root = vxtest::testDataFile("raw-real");
    if (root.empty()) GTEST_SKIP() << "sample raws not present";
    std::string out;
    // Stdout is captured inside the stderr capture, so decoder messages do not mix with the table.
    vxtest::stderrOf([&] { out = stdoutOf([&] { vexa::develop_CollectCamerasParamsFromRawFiles(root.string()); }); });
    const std::vector<std::string> lines = linesOf(out);
    ASSERT_FALSE(lines.empty());
    size_t header = 0;
    while (header < lines.size() && lines[header].rfind("Cameras found: ", 0) != 0) ++header;
    ASSERT_LT(header, lines.size()) << out;
    // The prefix "Cameras found: " is 15 characters long, so the number starts there. Rows run
    // from the next line to the end of the output.
    const size_t found = std::stoul(lines[header].substr(15));
    EXPECT_EQ(lines.size() - header - 1, found);
    EXPECT_GE(found, 8u);  // the two QuickTake and the two DC120 files share a model each
    EXPECT_LE(found, 12u);
    for (size_t i = header + 1; i < lines.size(); ++i) {
        // A row may also come commented out, with // in front of the brace.
        EXPECT_TRUE(lines[i].rfind("{\"", 0) == 0 || lines[i].rfind("//{\"", 0) == 0) << lines[i];
        EXPECT_NE(lines[i].find("},// " + root.string()), std::string::npos) << lines[i];
    }
    EXPECT_NE(out.find("{\"Nikon\", \"D1\", 2012, 1324},// "), std::string::npos) << out;
}

TEST(CameraTable, AMissingFolderPrintsItsErrorAndNoCameras) {
    const std::string out = stdoutOf([] { vexa::develop_CollectCamerasParamsFromRawFiles("/nonexistent/raws"); });
    const std::vector<std::string> lines = linesOf(out);
    ASSERT_EQ(lines.size(), 2u) << out;
    EXPECT_NE(lines[0].find("/nonexistent/raws"), std::string::npos);
    EXPECT_EQ(lines[1], "Cameras found: 0");
}

// An ARGB picture of soft-edged squares (period 48) in grey; red is the green plane magnified
// by `redScale` about the centre.
std::vector<float> checkerboard(int w, int h, double redScale) {
    const double cx = w / 2, cy = h / 2;
    auto g = [](double x, double y) {
        // tanh steepens the sine into a soft edge. The product stays between -1 and 1, so the
        // picture stays within 0.15 and 0.85 and nothing clips.
        const double sx = std::tanh(3.0 * std::sin(2 * M_PI * x / 48.0));
        const double sy = std::tanh(3.0 * std::sin(2 * M_PI * y / 48.0));
        return 0.5 + 0.35 * sx * sy;
    };
    std::vector<float> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = px.data() + 4 * (size_t(y) * w + x);
            p[0] = 1;
            // Reading nearer to the centre magnifies the plane: at scale 1.0019 and w = 1000,
            // column 999 samples 500 + 499 / 1.0019, about 998.05, so red moves by almost a pixel
            // at the edge.
            p[1] = float(g(cx + (x - cx) / redScale, cy + (y - cy) / redScale));
            p[2] = float(g(x, y));
            p[3] = p[2];
        }
    return px;
}

TEST(ChromaticAberrationEstimate, FindsTheRedScaleInAtMostFourWindows) {
    struct Case {
        double redScale;
        float expected;
        int passes;
    };
    // The expected value is redScale - 1. The two small scales must be settled in one pass, the
    // largest in three.
    for (const Case& c : {Case{1.0, 0.0f, 1}, Case{1.0003, 0.0003f, 1}, Case{1.0019, 0.0019f, 3}}) {
        const int w = 1000, h = 800;
        const std::vector<float> image = checkerboard(w, h, c.redScale);
        // Starting from 9 shows that all three results are really written, including the zeros.
        float r = 9, g = 9, b = 9;
        vxtest::ConsoleCapture console;
        chromaticAberrationEstimate(image.data(), w, h, r, g, b);
        const std::string text = console.text();
        int passes = 0;
        // Each "search: " in the log counts as one pass; going on from at + 1 avoids finding the
        // same one again.
        for (size_t at = text.find("search: "); at != std::string::npos; at = text.find("search: ", at + 1)) ++passes;
        EXPECT_NEAR(r, c.expected, 4e-5) << c.redScale;
        EXPECT_EQ(g, 0.0f);
        EXPECT_NEAR(b, 0.0f, 4e-5) << c.redScale;
        EXPECT_EQ(passes, c.passes) << text;
        EXPECT_NE(text.find("Chromatic Aberration Estimate: "), std::string::npos);
    }
}

TEST(ChromaticAberrationEstimate, FlatAndTinyPicturesStaySafe) {
    std::vector<float> flat(64 * 48 * 4, 0.5f);
    float r = 9, g = 9, b = 9;
    chromaticAberrationEstimate(flat.data(), 64, 48, r, g, b);  // no edges: every cost is 0/0
    // The NaN from those divisions must not reach the results. The single pixel below has a
    // stricter rule: exactly zero.
    EXPECT_TRUE(std::isfinite(r) && std::isfinite(b));
    const float one[4] = {1, 1, 1, 1};
    chromaticAberrationEstimate(one, 1, 1, r, g, b);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(b, 0.0f);
}

}  // namespace
