/*
 * Generates film grain into a float buffer and lays such a buffer over RGB images, as two tiled
 * filters. Each entry function takes the shared lock, makes sure the filters are registered and
 * runs one filter to its end. Processors outlive a run, so each tile sets its filter's parameters
 * on the processor before the work and copies the result out afterwards.
 */
#include <vexa/gpu/HIFilterGrain.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <vexa/gpu/ITiledProcessorGrain.h>
#include <vexa/gpu/TiledProcessorGrainCPU.h>
#include <vexa/gpu/TiledProcessorGrainOCL.h>
#include <vexa/image/ImageProcessingStatus.h>

namespace riri {

namespace {

// Casts across from the processor to an interface it may also implement. A processor without it
// raises an error naming both, so callers need no null check.
template <typename Interface>
Interface& side(TiledProcessor* processor, const char* what) {
    auto* p = dynamic_cast<Interface*>(processor);
    if (!p) throw std::runtime_error("processor '" + processor->name + "' cannot " + what);
    return *p;
}

// The larger radius, rounded up, so that one margin serves both: 1.2 and 2.5 give 3. Negative,
// infinite and NaN radii are passed over, and with no usable radius the border is 0.
int borderFor(float grainRadius, float imageRadius) {
    float r = 0.0f;
    for (float v : {grainRadius, imageRadius})
        if (v > r && std::isfinite(v)) r = v;
    return int(std::ceil(r));
}

}  // namespace

// Weights fall off as exp(-(e * d / sigma)^2) with the distance d from the centre, on a square
// reaching ceil(sigma) each way. Sigma 1.5 gives R = 2 and 5 x 5 weights; before scaling, the
// centre weighs 1 and its direct neighbours about 0.037.
void buildGrainNucleus(float sigma, int& side, std::vector<float>& nucleus) {
    // Written as a negated comparison so that NaN lands here along with 0 and negatives. The
    // single weight of 1 leaves values as they are.
    if (!(sigma > 0.0f) || !std::isfinite(sigma)) {
        side = 1;
        nucleus.assign(1, 1.0f);
        return;
    }
    const int R = int(std::ceil(sigma));
    side = 2 * R + 1;
    nucleus.resize(size_t(side) * size_t(side));
    const float inverse = 1.0f / sigma;
    float sum = 0.0f;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const float dx = float(j - R), dy = float(i - R);
            const float d = std::sqrt(dx * dx + dy * dy);
            const double e = 2.718281828459045 * double(d * inverse);
            const float w = float(std::exp(-(e * e)));
            nucleus[size_t(i) * size_t(side) + size_t(j)] = w;
            sum += w;
        }
    // Scales the weights to add up to 1, so filtering keeps the mean level. The sum cannot be 0,
    // because the centre alone contributes 1.
    const float k = 1.0f / sum;
    for (float& w : nucleus) w *= k;
}

HIFilterGrain::HIFilterGrain(float* buffer, int imageWidth, int imageHeight, int bufferWidth, int bufferHeight,
                             int rectX, int rectY, int rectWidth, int rectHeight)
    : HIFilter(bufferWidth, bufferHeight),
      grainBuffer(buffer),
      imageSize(imageWidth, imageHeight),
      processedRect(rectX, rectY, rectWidth, rectHeight) {}

void HIFilterGrain::processTile(TiledProcessor::tile_t& tile, TiledProcessor* processor) {
    ITiledProcessorGrain& grain = side<ITiledProcessorGrain>(processor, "generate grain");
    grain.imageSize = imageSize;
    grain.bufferSize = vexa::Size(width, height);
    grain.processedRect = processedRect;
    grain.generateGrain();
    // The generated tile is read as packed rows of tile.width floats with no border to skip,
    // unlike the layout storeTileBuffer reads.
    const float* b = processor->buffer.data();
    for (int r = 0; r < tile.height; ++r) {
        float* row = grainBuffer + size_t(mirror(tile.y + r, height)) * size_t(width);
        for (int c = 0; c < tile.width; ++c) row[mirror(tile.x + c, width)] = b[size_t(r) * size_t(tile.width) + size_t(c)];
        vexa::ImageProcessingStatus::throwIfCancelled(processor->status);
    }
}

void HIFilterGrain::registerFilter() {
    HIFilter::registerFilter<TiledProcessorGrainOCL, TiledProcessorGrainCPU>("HIFilterGrain");
}

HIFilterGrainApply::HIFilterGrainApply(int w, int h, const float* g, const float* s, float* d, float a, float size,
                                       float rough, float sc, float gr, float ir)
    : HIFilter(w, h),
      grain(g),
      src(s),
      dst(d),
      amount(a),
      grainSize(size),
      roughness(rough),
      scale(sc),
      grainRadius(gr),
      imageRadius(ir) {
    border = borderFor(grainRadius, imageRadius);
}

// Margins are read from src while other tiles may be writing dst, so with a border above 0 the two
// must not overlap.
void HIFilterGrainApply::processTile(TiledProcessor::tile_t& tile, TiledProcessor* processor) {
    ITiledProcessorGrainApply& apply = side<ITiledProcessorGrainApply>(processor, "apply grain");
    processor->setBorder(border);
    apply.amount = amount;
    apply.grainSize = grainSize;
    apply.roughness = roughness;
    apply.scale = scale;
    apply.imageRadius = imageRadius;
    apply.grainRadius = grainRadius;
    buildGrainNucleus(grainRadius, apply.nucleusSide, apply.nucleus);

    // The grain is cut out over the same buffer rectangle and with the same mirror rule as the
    // image, so equal pixel positions in both belong together. It needs its own buffer because
    // fillTileBuffer below fills the processor's with the picture.
    apply.grainTile.resize(size_t(tile.bufferWidth) * size_t(tile.bufferHeight));
    for (int r = 0; r < tile.bufferHeight; ++r) {
        const float* row = grain + size_t(mirror(tile.bufferY + r, height)) * size_t(width);
        float* out = apply.grainTile.data() + size_t(r) * size_t(tile.bufferWidth);
        for (int c = 0; c < tile.bufferWidth; ++c) out[c] = row[mirror(tile.bufferX + c, width)];
    }
    fillTileBuffer(*processor, tile, src, width, height);
    apply.applyGrain();

    // The output holds the tile without its border, three floats to a pixel. In an image 1000
    // wide, a tile at x = 200, y = 1 starts at float (1000 + 200) * 3 = 3600 of dst.
    const float* o = apply.outputTile.data();
    for (int r = 0; r < tile.height; ++r)
        std::copy_n(o + size_t(r) * size_t(tile.width) * 3, size_t(tile.width) * 3,
                    dst + (size_t(tile.y + r) * size_t(width) + size_t(tile.x)) * 3);
}

void HIFilterGrainApply::registerFilter() {
    HIFilter::registerFilter<TiledProcessorGrainApplyOCL, TiledProcessorGrainApplyCPU>("HIFilterGrainApply");
}

}  // namespace riri

namespace {
// Shared by both entry functions, so generating and applying grain wait for each other.
std::mutex& grainMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

void vx_generate_grain_buffer(float* grainBuffer, vexa::Size bufferSize, vexa::Size imageSize,
                              vexa::Rect processedRect) {
    std::lock_guard lock(grainMutex());
    riri::HIFiltersRegister(false);
    // The filter takes the image size before the buffer size, the reverse of this function's
    // parameters.
    riri::HIFilterGrain filter(grainBuffer, imageSize.width, imageSize.height, bufferSize.width, bufferSize.height,
                               processedRect.x, processedRect.y, processedRect.width, processedRect.height);
    filter.process(nullptr);
}

// Both src and dst hold three floats per pixel and grain holds one, all for the same size. No
// status is passed on, so a caller cannot cancel the run.
void vx_apply_grain_to_image(const float* src, float* dst, const float* grain, vexa::Size size, float amount,
                             float grainSize, float roughness, float scale, float grainRadius, float imageRadius) {
    std::lock_guard lock(grainMutex());
    riri::HIFiltersRegister(false);
    riri::HIFilterGrainApply filter(size.width, size.height, grain, src, dst, amount, grainSize, roughness, scale,
                                    grainRadius, imageRadius);
    filter.process(nullptr);
}
