/*
 * Cuts a float RGB picture into tiles kept in a hash map and joins them again on request. The
 * constructor fixes the size and grid, then fills every tile; later refills must match that size,
 * so `copy` can count on a complete grid.
 */
#include <vexa/io/NpTileImage.h>

#include <algorithm>
#include <cmath>

#include <vexa/image/VexaException.h>

namespace vexa {

namespace {
// The shift binds before the OR: column 3, row 2 gives 3 + 2 * 2^32 = 8589934595. Keys stay
// distinct while the column is below 2^32.
uint64_t tileKey(uint64_t column, uint64_t row) { return column | row << 32; }
}  // namespace

NpTileImage::NpTileImage(const std::shared_ptr<_ImageData<PixelRGB<float>>>& image) {
    if (!image) throw VexaException("[NpTileImage::NpTileImage] invalid argument");
    width_ = image->width();
    height_ = image->height();
    colorProfileType_ = image->colorProfileType();
    if (width_ <= 0 || height_ <= 0) throw VexaException("[NpTileImage::NpTileImage] invalid source size");
    // Whole-number division: the float form loses the count for sides near 2^24.
    tileColumns_ = uint64_t(width_ + kTileEdge - 1) / kTileEdge;
    // Rounds up so a partial tile counts: a height of 600 gives 855 / 256 = 3 rows.
    tileRows_ = uint64_t(height_ + kTileEdge - 1) / kTileEdge;
    tiles_.max_load_factor(1.0f);
    initialize(image);
}

void NpTileImage::initialize(const std::shared_ptr<_ImageData<PixelRGB<float>>>& image) {
    if (!image || image->width() != width_ || image->height() != height_)
        throw VexaException("[NpTileImage::initialize] invalid argument");
    for (uint64_t r = 0; r < tileRows_; ++r)
        for (uint64_t c = 0; c < tileColumns_; ++c) initImageTile(image, c, r);
}

void NpTileImage::initImageTile(const std::shared_ptr<_ImageData<PixelRGB<float>>>& image, uint64_t column,
                                uint64_t row) {
    if (!image || column >= tileColumns_ || row >= tileRows_ || image->width() != width_ || image->height() != height_)
        throw VexaException("[NpTileImage::initImageTile] invalid argument");
    const uint64_t x0 = column * kTileEdge, y0 = row * kTileEdge;
    // Tiles at the right and bottom edges are cut to what remains: for width 600, column 2 starts
    // at 512 and is 88 wide.
    const uint64_t tw = std::min<uint64_t>(kTileEdge, uint64_t(width_) - x0);
    const uint64_t th = std::min<uint64_t>(kTileEdge, uint64_t(height_) - y0);
    auto tile = std::make_unique<ImageTile>(tw, th);
    // The source offset `x0` counts pixels, but the length handed to `setRow` is in bytes.
    for (uint64_t i = 0; i < th; ++i) tile->setRow(image->row(int(y0 + i)) + x0, i, tw * sizeof(PixelRGB<float>));
    // Stored only once filled; a tile already under this key is freed by the assignment.
    tiles_[tileKey(column, row)] = std::move(tile);
}

std::shared_ptr<_ImageData<PixelRGB<float>>> NpTileImage::copy() const {
    if (width_ == 0 || height_ == 0) return nullptr;
    auto out = std::make_shared<_ImageData<PixelRGB<float>>>(Size(int(width_), int(height_)), colorProfileType_);
    for (uint64_t r = 0; r < tileRows_; ++r)
        for (uint64_t c = 0; c < tileColumns_; ++c) {
            const ImageTile& tile = *tiles_.at(tileKey(c, r));
            // Uses the tile's own size, so a cut edge tile writes only its real pixels and stays
            // inside the output row.
            for (uint64_t i = 0; i < tile.height(); ++i)
                std::copy_n(tile.getRow(i), tile.width(), out->row(int(r * kTileEdge + i)) + c * kTileEdge);
        }
    return out;
}

}  // namespace vexa
