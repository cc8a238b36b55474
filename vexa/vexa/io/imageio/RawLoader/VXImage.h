#pragma once

#include <cstdint>

namespace vexa {

// A developed buffer with the camera's colour data.
class VXImage {
public:
    struct CamData {
        float default_temperature = 0;
        float default_green = 0;
        int32_t rgbMax = 0;
        int32_t colors = 0;
        float pre_mul[4] = {0, 0, 0, 0};
        double cam_rgb[4][3] = {};
        double rgb_cam[4][3] = {};
        double cam_xyz[4][3] = {};
    };

    VXImage() = default;
    ~VXImage();
    VXImage(const VXImage&) = delete;
    VXImage& operator=(const VXImage&) = delete;

    CamData camData() const { return camData_; }
    void setCamData(const CamData& data) { camData_ = data; }
    uint64_t imageWidth() const { return imageWidth_; }
    void setImageWidth(uint64_t w) { imageWidth_ = w; }
    uint64_t imageHeight() const { return imageHeight_; }
    void setImageHeight(uint64_t h) { imageHeight_ = h; }
    // The buffer (malloc'ed) is freed with the object; setting a buffer only stores it.
    void* data() const { return data_; }
    void setData(void* data) { data_ = data; }

private:
    CamData camData_;
    uint64_t imageWidth_ = 0;
    uint64_t imageHeight_ = 0;
    void* data_ = nullptr;
};

}  // namespace vexa
