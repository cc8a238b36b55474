#pragma once

#include <memory>

#include <vexa/image/BaseImage/BaseImage.h>

namespace vexa {

// The tiled kind of source-backed image: a distinct type beside Image with nothing of its own.
class TileImage : public BaseImage {
public:
    explicit TileImage(const std::shared_ptr<const ImageSource>& source) : BaseImage(source) {}
    TileImage(const TileImage& other) = default;
    ~TileImage() override = default;
};

}  // namespace vexa
