#pragma once

#include <memory>
#include <string>
#include <vector>

#include <vexa/color/lut/BaseLUTReader.h>
#include <vexa/color/lut/TetrahedralLUTMapper.h>

namespace vexa {

// A table file's whole transform as its format defines it: the pre-tables (csp pre-tables, a
// cube file's 1-D shaper), the table's input domain (cube DOMAIN_MIN/MAX and input ranges),
// the 1-D or 3-D table, and the output scale (integer 3dl tables). Maps colours in the file's
// own space; immutable once made, so any number of threads may map through one.
class LUTTransform {
public:
    // From a reader whose load succeeded. `inputDomain`: the reader's domain is the range of
    // the table's input (cube files); otherwise the table spans 0..1 after the pre-tables.
    // Empty, with `why` set, when the reader holds no table.
    static std::shared_ptr<const LUTTransform> fromReader(const BaseLUTReader& reader, bool inputDomain, std::string& why);

    PixelRGB<float> map(const PixelRGB<float>& c) const;

    bool is3D() const { return grid_ != nullptr; }
    // Entries per axis of the 3-D table, or of the 1-D table.
    int32_t tableSize() const { return grid_ ? grid_->size : int32_t(curve_.size()); }
    // Points of the longest pre-table, 0 without one.
    size_t preTablePoints() const;

private:
    BaseLUTReader::PreTable pre_[3];
    float scale_[3] = {1, 1, 1}, offset_[3] = {0, 0, 0};  // table input = x * scale + offset
    std::shared_ptr<TetrahedralLUTMapper> grid_;
    std::vector<PixelRGB<float>> curve_;
    float outputScale_ = 1.0f;
};

}  // namespace vexa
