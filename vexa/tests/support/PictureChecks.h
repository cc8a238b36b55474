#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>

#include <opencv2/imgcodecs.hpp>

#include <vexa/image/ImageData/ImageData.h>

namespace vxtest {

// A w x h window of a photograph as sRGB-coded floats in [0, 1], its centre at the given
// share of the photograph's width and height; null when the file does not decode or is smaller.
inline vexa::ImageDataPtr photoCrop(const std::filesystem::path& path, int w, int h, float cx = 0.5f,
                                    float cy = 0.5f) {
    const cv::Mat photo = cv::imread(path.string(), cv::IMREAD_COLOR);
    if (photo.empty() || photo.cols < w || photo.rows < h) return nullptr;
    const int x0 = std::clamp(int(cx * float(photo.cols)) - w / 2, 0, photo.cols - w);
    const int y0 = std::clamp(int(cy * float(photo.rows)) - h / 2, 0, photo.rows - h);
    auto img = std::make_shared<vexa::ImageData>(vexa::Size{w, h}, vexa::ImageDataColorProfileType_sRGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const cv::Vec3b bgr = photo.at<cv::Vec3b>(y0 + y, x0 + x);
            img->at(x, y) = {bgr[2] / 255.f, bgr[1] / 255.f, bgr[0] / 255.f};
        }
    return img;
}

// Share of pixels whose colour jumps against their eight neighbours in `out` by more than
// `jump` beyond what it did at the same place in `in`, and whose hue turns away from theirs
// (or who are coloured among grey neighbours): the isolated specks and streaks of a filter gone
// unstable, not the edges the picture had nor a change of all colours at once. The jump is the
// distance of the pixel's (Cb, Cr) from the neighbours' median, over the neighbourhood's
// brightness where that is above 1 (a merged HDR's chroma grows with its light).
inline double chromaOutlierShare(const vexa::ImageData& in, const vexa::ImageData& out, float jump = 0.12f) {
    const int w = in.width(), h = in.height();
    if (w < 3 || h < 3 || out.size() != in.size()) return 0.0;
    struct Chroma {
        float y, cb, cr;
    };
    auto chroma = [](const vexa::PixelRGB<float>& p) {
        return Chroma{0.299f * p.r + 0.587f * p.g + 0.114f * p.b, -0.169f * p.r - 0.331f * p.g + 0.5f * p.b,
                      0.5f * p.r - 0.419f * p.g - 0.081f * p.b};
    };
    // The pixel's chroma and its neighbours' median chroma, both over `scale`.
    auto around = [&](const vexa::ImageData& a, int x, int y, float scale, Chroma& self, Chroma& median) {
        std::array<float, 8> cb{}, cr{};
        int n = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dy == 0) continue;
                const Chroma c = chroma(a.at(x + dx, y + dy));
                cb[n] = c.cb, cr[n] = c.cr, ++n;
            }
        std::nth_element(cb.begin(), cb.begin() + 4, cb.end());
        std::nth_element(cr.begin(), cr.begin() + 4, cr.end());
        self = chroma(a.at(x, y));
        self.cb /= scale, self.cr /= scale;
        median = {0.f, cb[4] / scale, cr[4] / scale};
    };
    int64_t outliers = 0;
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            float light = 0.f;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) light += chroma(in.at(x + dx, y + dy)).y / 9.f;
            const float scale = std::max(1.f, std::isfinite(light) ? light : 1.f);
            Chroma so, mo, si, mi;
            around(out, x, y, scale, so, mo);
            around(in, x, y, scale, si, mi);
            const float dOut = std::hypot(so.cb - mo.cb, so.cr - mo.cr);
            const float dIn = std::hypot(si.cb - mi.cb, si.cr - mi.cr);
            if (dOut <= dIn + jump) continue;
            const float m = std::hypot(mo.cb, mo.cr), c = std::hypot(so.cb, so.cr);
            // cos of the turn between the pixel's hue and its neighbours'
            const float turn = m > 0.f && c > 0.f ? (so.cb * mo.cb + so.cr * mo.cr) / (m * c) : -1.f;
            if (!std::isfinite(dOut) || m < 0.5f * jump || turn < 0.7f) ++outliers;
        }
    return double(outliers) / double(int64_t(w - 2) * (h - 2));
}

// Share of pixels that stand out alone in `out`: brighter than the brightest of their eight
// neighbours or darker than the darkest by more than `jump` beyond what they did at the same place
// in `in` (over the neighbourhood's brightness where that is above 1). White or black specks have
// no hue of their own, which chromaOutlierShare looks for.
inline double lonePixelShare(const vexa::ImageData& in, const vexa::ImageData& out, float jump = 0.12f) {
    const int w = in.width(), h = in.height();
    if (w < 3 || h < 3 || out.size() != in.size()) return 0.0;
    auto luma = [](const vexa::PixelRGB<float>& p) { return 0.299f * p.r + 0.587f * p.g + 0.114f * p.b; };
    // How far the pixel lies outside its neighbours' range, and the neighbourhood's mean.
    auto standing = [&](const vexa::ImageData& a, int x, int y, float& mean) {
        float lo = INFINITY, hi = -INFINITY, sum = 0.f;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const float l = luma(a.at(x + dx, y + dy));
                sum += l;
                if (dx == 0 && dy == 0) continue;
                lo = std::min(lo, l), hi = std::max(hi, l);
            }
        mean = sum / 9.f;
        const float self = luma(a.at(x, y));
        return std::max({self - hi, lo - self, 0.f});
    };
    int64_t lone = 0;
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            float light = 0.f, unused = 0.f;
            const float dIn = standing(in, x, y, light);
            const float dOut = standing(out, x, y, unused);
            const float scale = std::max(1.f, std::isfinite(light) ? light : 1.f);
            if (!std::isfinite(dOut) || dOut / scale > dIn / scale + jump) ++lone;
        }
    return double(lone) / double(int64_t(w - 2) * (h - 2));
}

}  // namespace vxtest
