#include <cstdio>
#include <cstring>
#include <string>

#include <Platform/ImageIO/ImageWriter.h>

#include "HelperProjects/TiffZipHelper/TiffDeflate.h"

// Exit status: 0 done, 1 the file could not be handled, 2 unknown arguments.
int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "-cm") == 0) return imageio::copyImageMetadata(argv[2], argv[3]) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "-z") == 0) return resaveTiffWithDeflate(argv[2]) ? 0 : 1;
    std::fprintf(stderr, "usage: TiffZipHelper -cm <source photo> <written file> | -z <tiff file>\n");
    return 2;
}
