#pragma once

#include <cstdint>

#include <vexa/raw/RawImageDataCFA.h>

namespace vexa {

// X-Trans samples: pattern[r][c] is the colour of the sites at rows = r and columns = c (mod 6).
class RawImageDataCFAXTrans : public RawImageDataCFA {
public:
    // Throws std::invalid_argument when the pattern holds a colour other than 0, 1 or 2.
    RawImageDataCFAXTrans(int width, int height, Rect visibleRect, const char (*pattern)[6],
                          std::shared_ptr<ImageProcessingStatus> status);

    int filterColor(int x, int y) const override { return pattern[y % 6][x % 6]; }

    void render(Rect rect, _ImageData<PixelRGB<float>>* image, float wbRed, float wbGreen, float wbBlue,
                bool enhanceDetails, float noiseLevel, const noiseprofile_t& noiseProfile,
                std::shared_ptr<CamerasProfiles::profile_t> profile, LensCorrectionData* lens,
                const QuarnelExifData& exif) override;
    void interpolateChannels(PixelRGB<float>* out) override;

    char pattern[6][6];
};

}  // namespace vexa
