#pragma once

#include <cstdint>

// A picture the framework hands to the application: a render, a thumbnail, an original.
class VXImageProtocol {
public:
    virtual ~VXImageProtocol() = default;
    virtual int64_t width() const = 0;
    virtual int64_t height() const = 0;
    // 0 the working space, 1 sRGB, 2 Adobe RGB (1998), 3 ProPhoto, 4 DCI-P3.
    virtual int64_t colorspace() const = 0;
    virtual int64_t depth() const = 0;
};
