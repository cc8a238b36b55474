#pragma once

#include <exiv2/exiv2.hpp>

namespace imageio {

// Debian's exiv2 0.27 also reads video containers, and its QuickTime reader spins for ever on a
// few crafted bytes (a "ftyp" box it cannot place). No photo is one of those: their metadata is
// never read. The type numbers are exiv2's (ImageType::riff, mkv, qtime and asf of its video
// headers, which do not compile on their own).
inline bool isVideoContainer(const Exiv2::Image& image) {
    const int type = image.imageType();
    return type == 20 || type == 21 || type == 22 || type == 24;
}

}  // namespace imageio
