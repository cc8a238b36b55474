#pragma once

#include <memory>

#include <vexa/image/BaseImage/IImage.h>
#include <vexa/image/model/ImageSource.h>

namespace vexa {

// A light handle over a shared image source; never without one.
class BaseImage : public IImage {
public:
    // Throws VexaException "[BaseImage::BaseImage] invalid parameter _imageSource" when empty.
    explicit BaseImage(const std::shared_ptr<const ImageSource>& source);
    BaseImage(const BaseImage& other) = default;
    ~BaseImage() override = default;

    // width and height go through size(), so a class that overrides size changes them too.
    int width() const override { return size().width; }
    int height() const override { return size().height; }
    Rect rect() const override;
    Size size() const override { return source->size(); }

    const std::shared_ptr<const ImageSource>& imageSource() const { return source; }

protected:
    std::shared_ptr<const ImageSource> source;
};

}  // namespace vexa
