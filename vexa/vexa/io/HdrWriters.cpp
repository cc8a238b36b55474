/*
 * Encodes a linear float image as OpenEXR halves or Radiance RGBE and leaves putting it in place
 * to writeFileSafely. The OpenEXR file is built whole in memory first, while Radiance goes row by
 * row into the temporary path that writeFileSafely hands to the callback. Both writers return
 * false after logging the reason.
 */
#include <vexa/io/HdrWriters.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <ImfRgbaFile.h>
#include <ImfStdIO.h>

#include <vexa/core/Diagnostics.h>
#include <vexa/utils/Files/SafeWrite.h>

namespace vexa {

namespace {

// Infinity becomes 0 as well, before a clamp could turn it into the limit.
float finiteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

void toRgbe(const PixelRGB<float>& p, unsigned char out[4]) {
    const float r = std::max(finiteOrZero(p.r), 0.0f), g = std::max(finiteOrZero(p.g), 0.0f),
                b = std::max(finiteOrZero(p.b), 0.0f);
    const float v = std::max({r, g, b});
    // Also keeps a zero v out of the division below; four zero bytes stand for black.
    if (v < 1e-32f) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    int e = 0;
    // The scale is 256 / 2^e, and it brings the largest component to 128..255, so each one fits a
    // byte. (1, 0.5, 0.25) has e = 1 and scale 128, giving 128, 64, 32 and exponent byte 129.
    const float scale = std::frexp(v, &e) * 256.0f / v;
    out[0] = (unsigned char)(r * scale);
    out[1] = (unsigned char)(g * scale);
    out[2] = (unsigned char)(b * scale);
    out[3] = (unsigned char)(e + 128);
}

}  // namespace

bool writeOpenExr(const ImageData& image, const std::string& path) {
    const int w = image.width(), h = image.height();
    std::string bytes;
    try {
        std::vector<Imf::Rgba> px(size_t(w) * h);
        const PixelRGB<float>* src = image.data();
        // A larger value would become infinity as a half: 70000 is stored as 65504.
        const float limit = 65504.0f;  // largest finite half
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = Imf::Rgba(std::clamp(finiteOrZero(src[i].r), -limit, limit),
                              std::clamp(finiteOrZero(src[i].g), -limit, limit),
                              std::clamp(finiteOrZero(src[i].b), -limit, limit), 1.0f);
        // Encoded in memory: the file's destructor writes its offset table and swallows any
        // failure there, which a disk could cause but memory does not.
        Imf::StdOSStream stream;
        {
            Imf::RgbaOutputFile file(stream, Imf::Header(w, h), Imf::WRITE_RGBA);
            file.setFrameBuffer(px.data(), 1, size_t(w));
            file.writePixels(h);
        }
        // Taken only after the inner scope has destroyed the file, since the offset table is not
        // complete before that.
        bytes = stream.str();
    } catch (const std::exception& e) {
        writeDiagnosticf(std::source_location::current(), "%s: %s", path.c_str(), e.what());
        return false;
    }
    std::string error;
    if (!writeFileSafely(path, bytes.data(), bytes.size(), error)) {
        writeDiagnostic(error);
        return false;
    }
    return true;
}

bool writeRadiance(const ImageData& image, const std::string& path) {
    std::string error;
    const bool ok = writeFileSafely(
        path,
        [&](const std::string& temporary) {
            // What the system said is the reason the user reads ("No space left on device").
            const auto why = [&] {
                // Names the final path and not the temporary one; EIO stands in when the system
                // left no reason.
                error = "cannot write " + path + ": " + std::strerror(errno ? errno : EIO);
                return false;
            };
            // An errno left over from earlier calls would otherwise be reported as the reason.
            errno = 0;
            std::FILE* f = std::fopen(temporary.c_str(), "wb");
            if (!f) return why();
            char header[96];
            const int length = std::snprintf(header, sizeof header, "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y %d +X %d\n",
                                             image.height(), image.width());
            bool written = length > 0 && std::fwrite(header, 1, size_t(length), f) == size_t(length);
            std::vector<unsigned char> row(size_t(image.width()) * 4);
            for (int y = 0; written && y < image.height(); ++y) {
                const PixelRGB<float>* src = image.row(y);
                // Pixels are stored plain, without run lengths. A largest byte of at least 128 in
                // every pixel but black keeps a row from starting with 2, 2 and a byte under 128,
                // the mark of a run-length row.
                for (int x = 0; x < image.width(); ++x) toRgbe(src[x], &row[size_t(x) * 4]);
                written = std::fwrite(row.data(), 1, row.size(), f) == row.size();
            }
            // The buffered tail reaches the file only here: a full disk shows up in fclose.
            written = std::fflush(f) == 0 && written;
            const int e = errno;
            // fclose stands first so that it runs even after a failed write. The saved errno is
            // put back only when none is set after the close.
            if (std::fclose(f) == 0 && written) return true;
            if (!errno) errno = e;
            return why();
        },
        error);
    if (!ok) writeDiagnostic(error);
    return ok;
}

}  // namespace vexa
