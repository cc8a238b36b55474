// Input: the bytes of a cube file. A file that loads must save, and the saved file must load
// back to the same title, domain and table within six significant digits.
#include <vexa/color/lut/LUTCube.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

bool close(float a, float b) {
    // The equality test comes first because two equal infinities differ by NaN, which would fail
    // the tolerance. Otherwise the allowance grows with the larger magnitude: near 1000 it is
    // about 0.01, so 1000 and 1000.005 match. The small constant keeps it above zero for values
    // near zero.
    return a == b || std::fabs(a - b) <= 1e-5f * std::max(std::fabs(a), std::fabs(b)) + 1.2e-38f;
}
bool close(const vexa::PixelRGB<float>& a, const vexa::PixelRGB<float>& b) {
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    vexa::LUTCube first;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    // A refused input ends the run quietly; past this point any failure aborts.
    if (first.LoadFile(in) != vexa::LUTStatus::Ok) return 0;
    std::ostringstream out;
    if (first.SaveFile(out) != vexa::LUTStatus::Ok) std::abort();
    vexa::LUTCube second;
    std::istringstream back(out.str());
    if (second.LoadFile(back) != vexa::LUTStatus::Ok) std::abort();
    // The title is held to what savedTitle makes of the first one, not to its raw text.
    if (second.title != vexa::LUTCube::savedTitle(first.title)) std::abort();
    for (int c = 0; c < 3; ++c)
        if (!close(first.domainMin[c], second.domainMin[c]) || !close(first.domainMax[c], second.domainMax[c]))
            std::abort();
    // Sizes must agree first, since the loops below index both tables by the first one's size.
    if (first.table1D.size() != second.table1D.size() || first.table3D.size() != second.table3D.size()) std::abort();
    for (size_t i = 0; i < first.table1D.size(); ++i)
        if (!close(first.table1D[i], second.table1D[i])) std::abort();
    // An empty table3D gives n = 0, and the loops do nothing.
    const size_t n = first.table3D.size();
    for (size_t r = 0; r < n; ++r)
        for (size_t g = 0; g < n; ++g)
            for (size_t b = 0; b < n; ++b)
                if (!close(first.table3D[r][g][b], second.table3D[r][g][b])) std::abort();
    return 0;
}
