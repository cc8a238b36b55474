// Writes the ten cross-processing tables of the library's resources, or with --default the
// built-in tables of the look-up-table filter's menu:
//   vx_cross_processing_luts Resources/VEXAResources/CrossProcessing
//   vx_cross_processing_luts --default Resources/VEXAResources/DefaultLUTs
// Each look is our own: per-channel tone curves (black lift, white level, gamma and an S-curve
// of some strength) and a saturation change about the luma, sampled on a 33-point grid of sRGB
// colours and written with the library's cube writer.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include <vexa/color/lut/LUTCube.h>

namespace {

struct Curve {
    float lift, white, gamma, contrast;
    float operator()(float x) const {
        const float t = std::pow(x, gamma);
        const float s = (1.0f - contrast) * t + contrast * t * t * (3.0f - 2.0f * t);  // smooth S-curve
        return lift + (white - lift) * s;
    }
};

struct Look {
    const char* name;
    Curve r, g, b;
    float saturation;
};

// In the order of the effect's looks.
const Look kLooks[] = {
    {"Kalvik", {0.02f, 1.00f, 1.10f, 0.60f}, {0.05f, 0.98f, 0.95f, 0.50f}, {0.12f, 0.82f, 1.15f, 0.30f}, 1.15f},
    {"Monterey", {0.08f, 1.00f, 0.90f, 0.20f}, {0.06f, 0.96f, 1.00f, 0.20f}, {0.10f, 0.85f, 1.10f, 0.10f}, 0.90f},
    {"Chicago", {0.00f, 0.92f, 1.15f, 0.60f}, {0.02f, 0.97f, 1.00f, 0.55f}, {0.08f, 1.00f, 0.90f, 0.40f}, 1.05f},
    {"Seattle", {0.04f, 0.90f, 1.10f, 0.30f}, {0.06f, 1.00f, 0.92f, 0.35f}, {0.10f, 0.95f, 0.95f, 0.25f}, 0.85f},
    {"Auckland", {0.03f, 1.00f, 0.92f, 0.45f}, {0.00f, 0.90f, 1.10f, 0.50f}, {0.07f, 0.97f, 1.00f, 0.35f}, 1.10f},
    {"Miami", {0.00f, 1.00f, 0.85f, 0.50f}, {0.02f, 0.98f, 0.95f, 0.45f}, {0.04f, 0.80f, 1.20f, 0.40f}, 1.30f},
    {"Geneva", {0.06f, 0.90f, 1.05f, 0.65f}, {0.06f, 0.94f, 1.00f, 0.65f}, {0.10f, 1.00f, 0.90f, 0.55f}, 0.70f},
    {"Memphis", {0.07f, 0.97f, 0.95f, 0.35f}, {0.05f, 1.00f, 0.88f, 0.40f}, {0.15f, 0.78f, 1.20f, 0.20f}, 1.00f},
    {"London", {0.02f, 0.95f, 1.05f, 0.25f}, {0.03f, 0.96f, 1.00f, 0.25f}, {0.14f, 0.98f, 0.95f, 0.15f}, 0.90f},
    {"Dallas", {0.00f, 1.00f, 0.90f, 0.55f}, {0.03f, 0.95f, 1.00f, 0.50f}, {0.10f, 0.85f, 1.05f, 0.45f}, 1.20f},
};

// The look-up-table filter's built-in looks, gentler than the cross processing.
const Look kDefaultLooks[] = {
    {"Warm Film", {0.03f, 1.00f, 0.95f, 0.25f}, {0.02f, 0.97f, 1.00f, 0.20f}, {0.00f, 0.88f, 1.08f, 0.15f}, 1.05f},
    {"Cool Matte", {0.06f, 0.92f, 1.05f, 0.10f}, {0.07f, 0.95f, 1.00f, 0.10f}, {0.10f, 1.00f, 0.95f, 0.10f}, 0.85f},
    {"Faded Print", {0.10f, 0.94f, 1.00f, 0.05f}, {0.09f, 0.93f, 1.00f, 0.05f}, {0.08f, 0.90f, 1.00f, 0.05f}, 0.75f},
    {"Teal Lift", {0.00f, 0.98f, 1.05f, 0.35f}, {0.04f, 1.00f, 0.98f, 0.30f}, {0.08f, 1.00f, 0.92f, 0.25f}, 1.10f},
    {"Golden Hour", {0.04f, 1.00f, 0.90f, 0.30f}, {0.03f, 0.96f, 0.97f, 0.25f}, {0.00f, 0.80f, 1.12f, 0.20f}, 1.15f},
    {"Silver", {0.02f, 0.98f, 1.00f, 0.40f}, {0.02f, 0.98f, 1.00f, 0.40f}, {0.02f, 0.98f, 1.00f, 0.40f}, 0.00f},
};

constexpr int kSide = 33;

}  // namespace

int main(int argc, char** argv) {
    const bool defaults = argc == 3 && std::string(argv[1]) == "--default";
    if (argc != 2 && !defaults) {
        std::fprintf(stderr, "usage: %s [--default] <output folder>\n", argv[0]);
        return 2;
    }
    const char* folder = argv[argc - 1];
    const auto begin = defaults ? std::begin(kDefaultLooks) : std::begin(kLooks);
    const auto end = defaults ? std::end(kDefaultLooks) : std::end(kLooks);
    for (auto it = begin; it != end; ++it) {
        const Look& look = *it;
        vexa::LUTCube cube;
        cube.status = vexa::LUTStatus::Ok;
        cube.title = look.name;
        cube.table3D.assign(kSide, std::vector<std::vector<vexa::PixelRGB<float>>>(
                                       kSide, std::vector<vexa::PixelRGB<float>>(kSide)));
        for (int i = 0; i < kSide; ++i)
            for (int j = 0; j < kSide; ++j)
                for (int k = 0; k < kSide; ++k) {
                    const float step = 1.0f / float(kSide - 1);
                    float c[3] = {look.r(float(i) * step), look.g(float(j) * step), look.b(float(k) * step)};
                    const float y = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
                    for (float& v : c) v = std::clamp(y + look.saturation * (v - y), 0.0f, 1.0f);
                    cube.table3D[size_t(i)][size_t(j)][size_t(k)] = {c[0], c[1], c[2]};
                }
        const std::string path = std::string(folder) + "/" + look.name + ".cube";
        std::ofstream out(path, std::ios::binary);
        if (cube.SaveFile(out) != vexa::LUTStatus::Ok) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
