#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/ImageTileData.h>
#include <vexa/io/PxTileImage.h>

namespace vexa {

// A decoded RGB float picture held as a grid of 256 x 256 tiles, reassembled on request.
// Tile (c, r) is stored under c | r << 32.
class NpTileImage : public PxTileImage {
public:
    // Throws VexaException for an empty pointer or a picture without pixels.
    explicit NpTileImage(const std::shared_ptr<_ImageData<PixelRGB<float>>>& image);
    ~NpTileImage() override = default;

    int64_t width() const override { return width_; }
    int64_t height() const override { return height_; }
    uint64_t tileColumns() const override { return tileColumns_; }
    uint64_t tileRows() const override { return tileRows_; }
    ImageDataColorProfileType colorProfileType() const override { return colorProfileType_; }
    std::shared_ptr<_ImageData<PixelRGB<float>>> copy() const override;

    // Refills every tile from a picture of the size this one was built with.
    void initialize(const std::shared_ptr<_ImageData<PixelRGB<float>>>& image);
    // Creates or replaces one tile.
    void initImageTile(const std::shared_ptr<_ImageData<PixelRGB<float>>>& image, uint64_t column, uint64_t row);

    static constexpr uint64_t kTileEdge = 256;

private:
    int64_t width_ = 0;
    int64_t height_ = 0;
    uint64_t tileColumns_ = 0;
    uint64_t tileRows_ = 0;
    ImageDataColorProfileType colorProfileType_ = ImageDataColorProfileType_sRGB;
    std::unordered_map<uint64_t, std::unique_ptr<ImageTile>> tiles_;
};

}  // namespace vexa
