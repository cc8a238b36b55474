// LibRaw's own development of a raw file with AHD (user_qual 3), the camera's white balance and
// 16 bits linear output: the reference our raw development is measured beside, by the raw
// development benchmark for speed and by the development-quality tests for its pictures.
#pragma once

#include <memory>
#include <string>

#include <libraw/libraw.h>

namespace vxtest {

struct LibRawImageRelease {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};
using LibRawImage = std::unique_ptr<libraw_processed_image_t, LibRawImageRelease>;

// Empty when LibRaw cannot open, unpack or process the file. Without `brighten` LibRaw's
// automatic brightening is off, so that the sensor's white stays full scale.
inline LibRawImage libRawDevelopAHD(const std::string& path, bool brighten = true) {
    auto raw = std::make_unique<LibRaw>(0);
    raw->imgdata.params.user_qual = 3;
    raw->imgdata.params.use_camera_wb = 1;
    raw->imgdata.params.output_bps = 16;
    raw->imgdata.params.gamm[0] = raw->imgdata.params.gamm[1] = 1.0;
    raw->imgdata.params.no_auto_bright = brighten ? 0 : 1;
    int rc = raw->open_file(path.c_str());
    if (rc == LIBRAW_SUCCESS) rc = raw->unpack();
    if (rc == LIBRAW_SUCCESS) rc = raw->dcraw_process();
    return LibRawImage(rc == LIBRAW_SUCCESS ? raw->dcraw_make_mem_image(&rc) : nullptr);
}

}  // namespace vxtest
