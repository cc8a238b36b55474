#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <vexa/effects/Effect.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>

namespace vxtest {

using Fill = std::function<vexa::PixelRGB<float>(int x, int y)>;

inline vexa::ImageDataPtr picture(int w, int h, const Fill& fill) {
    auto img = std::make_shared<vexa::ImageData>(vexa::Size{w, h}, vexa::ImageDataColorProfileType_KelvraRGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img->at(x, y) = fill(x, y);
    return img;
}

// Red follows x, green follows y, blue a mix: a sample's position can be read from its colour.
inline vexa::PixelRGB<float> ramp(int x, int y) {
    return {0.1f + 0.004f * float(x % 200), 0.1f + 0.004f * float(y % 200), 0.2f + 0.002f * float((x + y) % 300)};
}

inline std::shared_ptr<vexa::Image> imageOf(vexa::ImageDataPtr pixels) {
    return std::make_shared<vexa::Image>(
        std::make_shared<const vexa::ImageSource>(std::move(pixels), std::make_shared<vexa::ImageMetadata>()));
}

inline void setValues(vexa::Effect& e, const std::map<std::string, float>& values) {
    auto list = e.getCurrentParameters();
    for (auto& p : list)
        if (const auto it = values.find(p.name); it != values.end()) p.setValue(it->second);
    e.setParameters(list);
}

inline bool samePixels(const vexa::ImageData& a, const vexa::ImageData& b) {
    if (a.size() != b.size()) return false;
    for (int64_t i = 0; i < a.area(); ++i) {
        const auto &p = a.data()[i], &q = b.data()[i];
        if (p.r != q.r || p.g != q.g || p.b != q.b) return false;
    }
    return true;
}

}  // namespace vxtest
