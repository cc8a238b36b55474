#include <vexa/color/ColorTransform.h>

#include <cstring>

#include <vexa/core/Diagnostics.h>

namespace vexa {

namespace {
size_t bytesPerPixel(ImageDataType type) {
    switch (type) {
        case ImageDataType_8U: return 3;
        case ImageDataType_16U: return 6;
        case ImageDataType_32F: return 12;
    }
    return 0;
}
}  // namespace

bool colorTransformIpp(const void* src, void* dst, ImageDataColorProfileType from, ImageDataColorProfileType to,
                       ImageDataType type, Size size) {
    if (!src || !dst) {
        writeDiagnostic("Input or Output data is NULL!");
        return false;
    }
    const size_t bpp = bytesPerPixel(type);
    if (bpp == 0 || size.width < 0 || size.height < 0) {
        writeDiagnostic("Unsupported pixel data type");
        return false;
    }
    if (from == to) {
        if (src != dst) std::memmove(dst, src, size_t(size.area()) * bpp);
        return true;
    }
    // The built-in ICC profiles come with the working-space module; until it is there no
    // transform between two different profiles can be built.
    writeDiagnostic("Can't create color transform");
    return false;
}

}  // namespace vexa
