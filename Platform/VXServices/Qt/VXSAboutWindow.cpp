#include "Platform/VXServices/Qt/VXSAboutWindow.h"

std::vector<std::string> VXSAboutWindow::names() const {
    return {"OpenCV",  "ImageMagick", "LibRaw",    "libjpeg", "libpng",      "libtiff", "zlib",
            "Little CMS", "pugixml", "libexif",   "Boost",   "nlohmann-json", "OpenJPEG", "xz",
            "FreeType", "exiv2",     "oneTBB",    "minizip", "Qt",          "expat",   "jbigkit"};
}
