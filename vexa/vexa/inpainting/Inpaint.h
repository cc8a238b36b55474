#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vexa/inpainting/ImageInpainterBase.h>
#include <vexa/inpainting/MaskedImage.h>

// A run of CLEAR pixels in one row, at most 100 long: the random initialisation picks its
// sources from these.
struct ClearRun {
    int32_t x;
    int32_t y;
    uint32_t length;
};

// Walsh-Hadamard features of the 8 x 8 block around a pixel: r, g, b and gradient magnitude of
// the first 8 coefficients in zig-zag order.
struct WalshFeature {
    float coeffs[32];
    int32_t x;
    int32_t y;
    int32_t leaf;  // kd-tree leaf, -1 when none
    bool invalid;  // the block holds a pixel that is not CLEAR
};

// The PatchMatch engine's picture, with the runs of known pixels and the shared tables.
class MaskedImageExt : public MaskedImage {
public:
    // Whether patch distances include the gradients; process-wide, true at start.
    static bool use_gradients;
    // Patch distance (0..65535) to vote weight; built once, on first construction.
    static float similarity[65536];
    static void init_similarity();

    MaskedImageExt(int width, int height);
    MaskedImageExt(const MaskedImageExt& other) = default;

    // Rebuilds clear_runs.
    void init_points() override;
    std::shared_ptr<MaskedImageExt> copy() const { return std::make_shared<MaskedImageExt>(*this); }

    // Patch distance between (x, y) of a and (xp, yp) of b, 0..65535; 65535 when a position is
    // outside its image or any compared pixel is not CLEAR. Square pixels outside both images
    // count as the largest difference.
    static int _distance(const MaskedImageExt& a, int x, int y, const MaskedImageExt& b, int xp, int yp, int radius);
    // The same distance when it is below `bound`; otherwise some value of at least `bound`, found
    // as soon as the partial sum shows it (the divisor is (2 radius + 1)^2 K whatever is compared).
    static int _distanceBelow(const MaskedImageExt& a, int x, int y, const MaskedImageExt& b, int xp, int yp,
                              int radius, int bound);

    // near_hole of every pixel = containsMasked(x, y, radius, MASKED), computed separably.
    void markNearHole(int radius);

    // Fills walsh_features for every pixel.
    void init_walsh();
    // 65535 when a position is outside its image or either record is invalid.
    static int _distanceWalsh(const MaskedImageExt& a, int x, int y, const MaskedImageExt& b, int xp, int yp);

    std::vector<ClearRun> clear_runs;
    std::vector<WalshFeature> walsh_features;
};

// A nearest-neighbour field entry: the matching source position and the patch distance.
// 32-bit coordinates, so any window size fits.
struct NNFEntry {
    int32_t x;
    int32_t y;
    int32_t distance;
};

// Nearest-neighbour field: one entry per target pixel pointing into the source.
class NNF {
public:
    static std::atomic<int> instances;

    NNF(std::shared_ptr<MaskedImageExt> target, std::shared_ptr<MaskedImageExt> source, int radius);
    NNF(const NNF&) = delete;
    NNF& operator=(const NNF&) = delete;
    ~NNF();

    // Random matches drawn from the source's clear runs.
    void randomize();
    // From a coarser field: nearest entry, scaled, distance recomputed.
    void initialize(const NNF& coarse);
    // From a coarser field by blocks, distances copied.
    void initializeUpscaled(const NNF& coarse);
    // Recomputes every entry's distance.
    void initialize();
    void minimize(int passes);
    void minimizeLink(int x, int y, int direction);
    int distance(int x, int y, int xp, int yp) const {
        return MaskedImageExt::_distance(*target, x, y, *source, xp, yp, radius);
    }
    int distanceBelow(int x, int y, int xp, int yp, int bound) const {
        return MaskedImageExt::_distanceBelow(*target, x, y, *source, xp, yp, radius, bound);
    }
    // Feature distance; 65535 for offsets shorter than 32 pixels along both axes.
    int distanceWalsh(int x, int y, int xp, int yp) const;
    // Histogram of the offsets between similar blocks (pairs in one leaf of a kd-tree over the
    // target's Walsh features), written as bytes to "off_<w>_<h>.raw" in `folder`. Returns an
    // empty list.
    std::vector<std::pair<int, int>> mainOffsets(const std::string& folder);

    int width() const { return target->width; }
    int height() const { return target->height; }
    NNFEntry& at(int x, int y) { return field[size_t(y) * size_t(target->width) + size_t(x)]; }
    const NNFEntry& at(int x, int y) const { return field[size_t(y) * size_t(target->width) + size_t(x)]; }

    std::shared_ptr<MaskedImageExt> target;
    std::shared_ptr<MaskedImageExt> source;
    int32_t radius;
    std::vector<NNFEntry> field;
    int32_t improvements = 0;
};

// Multi-scale PatchMatch inpainting over an image pyramid.
class Inpaint : public CImageInpainterBase {
public:
    Inpaint(int image_width, int image_height, int width, int height, int height_factor, uint8_t* cancel,
            vexa::inpaint_progress_f progress, void* user_data);
    ~Inpaint() override;

    void set_params(int radius, bool gradients, float filter_radius);
    std::shared_ptr<MaskedImage> inpaint() override;
    std::shared_ptr<MaskedImage> create_masked_image(int width, int height) override;

    std::shared_ptr<MaskedImageExt> OptimizeLevel(int level, int radius);
    // Each output pixel becomes the similarity-weighted mean of the CLEAR source pixels that the
    // field's overlapping patches propose; with `upscaled` the output is twice the field's size.
    static void VoteForPixels(const NNF& nnf, MaskedImageExt& output, const MaskedImageExt& source, bool upscaled,
                              int radius);

    // Offset statistics of the working image (see NNF::mainOffsets); the histogram file goes to
    // `folder`, the system's temporary folder when empty. Empty without a working image.
    std::vector<std::pair<int, int>> getMainOffsets(const std::string& folder = std::string());

    // Patch radius for pyramid level `level` of `levels` at the engine's quality.
    int levelRadius(int level, int levels) const;

    void inpaint_ProgressCalc();
    void OptimizeLevel_ProgressCalc(int level, int width, int height);
    void VoteForPixels_ProgressCalc() {}

    std::shared_ptr<MaskedImageExt> working_image;
    std::shared_ptr<NNF> nnf;
    bool use_gradients = true;
    int32_t patch_radius = -1;
    float pyramid_filter_radius = 1.0f;
    std::vector<std::shared_ptr<MaskedImageExt>> pyramid;  // finest first
};

// Box-filtered reduction to width x height over the CLEAR pixels; empty when no output pixel is
// CLEAR.
std::shared_ptr<MaskedImageExt> downsample(const MaskedImageExt& image, int width, int height, float filter_radius);
// Nearest-neighbour enlargement; tests the cancel byte after each row.
std::shared_ptr<MaskedImageExt> upscale(const MaskedImageExt& image, int width, int height);

// Marsaglia's xorshf96 generator; process-wide state, never reseeded.
uint64_t xorshf96();
