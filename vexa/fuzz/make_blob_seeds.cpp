// Writes the seed blobs of the blob fuzz targets into the corpus folder given as argument,
// made by the library's own encoders (the legacy mask blob, which nothing writes any more,
// from its header and plain zlib data).
#include <vexa/image/Compressor/ImageCompressorLosslessZlib.h>
#include <vexa/image/Compressor/ImageCompressorProxy.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace vexa;
using Blob = std::vector<unsigned char>;

namespace {

// Set from the command line in main before the first save, which builds its paths on it.
std::filesystem::path root;

// Creates the target's folder when needed and replaces a file of the same name, so a second run
// refreshes the seeds.
void save(const std::string& target, const std::string& name, const Blob& blob) {
    std::filesystem::create_directories(root / target);
    std::ofstream(root / target / name, std::ios::binary).write(reinterpret_cast<const char*>(blob.data()), blob.size());
}

// With grey set, the three channels of each pixel are identical; otherwise red follows x, green
// follows y and blue stays 0.5.
ImageData gradient(int w, int h, bool grey) {
    ImageData image({w, h}, ImageDataColorProfileType_ProPhoto);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float g = float(x + y) / float(w + h);
            image.at(x, y) = grey ? PixelRGB<float>{g, g, g} : PixelRGB<float>{float(x) / float(w), float(y) / float(h), 0.5f};
        }
    return image;
}

// Rises in row order from 0 to just below 1: a 7 x 5 mask ends at 34/35.
MaskImage ramp(int w, int h) {
    MaskImage mask({w, h}, 0.0f);
    for (int64_t i = 0; i < mask.area(); ++i) mask.data()[i] = float(i) / float(mask.area());
    return mask;
}

// Layout: width and height as two int32 in the machine's byte order, then the zlib data of the
// mask's floats.
Blob legacyBlob(int32_t w, int32_t h) {
    const MaskImage mask = ramp(w, h);
    Blob z;
    // The pixel type only satisfies the signature. The length is in bytes, so a 6 x 4 mask passes
    // 24 * 4 = 96.
    ImageCompressorLosslessZlib::compressSimple(reinterpret_cast<const PixelRGB<float>*>(mask.data()), z,
                                                size_t(mask.area()) * sizeof(float), 6);
    Blob blob(8);
    std::memcpy(blob.data(), &w, 4);
    std::memcpy(blob.data() + 4, &h, 4);
    blob.insert(blob.end(), z.begin(), z.end());
    return blob;
}

// Three single bytes, then the raw floats. The caller matches their count to the size: the 3 x 2
// mask takes six, one per pixel, and the 2 x 1 image six, three per pixel.
Blob roundTripInput(unsigned char selector, unsigned char w, unsigned char h, const std::vector<float>& values) {
    Blob input = {selector, w, h};
    const auto* bytes = reinterpret_cast<const unsigned char*>(values.data());
    input.insert(input.end(), bytes, bytes + values.size() * sizeof(float));
    return input;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    root = argv[1];
    Blob blob;
    ImageCompressorProxy::compress(gradient(8, 6, false), blob);
    save("fuzz_image_blob_decode", "colour", blob);
    ImageCompressorProxy::compress(gradient(5, 4, true), blob);
    save("fuzz_image_blob_decode", "grey", blob);

    ImageCompressorProxy::compressMask(ramp(7, 5), blob);
    save("fuzz_mask_blob_decode", "ramp", blob);
    ImageCompressorProxy::compressMask(MaskImage({16, 16}, 1.0f), blob);
    save("fuzz_mask_blob_decode", "full", blob);

    save("fuzz_legacy_mask_decode", "ramp", legacyBlob(6, 4));
    save("fuzz_legacy_mask_decode", "single", legacyBlob(1, 1));

    // The last two values lie outside 0 to 1, so the seed also covers masks beyond the usual
    // range.
    save("fuzz_blob_roundtrip", "mask", roundTripInput(0, 3, 2, {0.0f, 0.25f, 0.5f, 1.0f, -1.0f, 2.0f}));
    save("fuzz_blob_roundtrip", "image", roundTripInput(1, 2, 1, {0.1f, 0.5f, 0.9f, 0.3f, 0.3f, 0.3f}));
    save("fuzz_blob_roundtrip", "grey", roundTripInput(1, 1, 1, {0.4f, 0.4f, 0.4f}));
    return 0;
}
