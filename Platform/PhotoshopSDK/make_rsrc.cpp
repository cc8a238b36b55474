// vx_make_rsrc <output> <name> <entry point> [version] [category]: writes a filter bundle's
// resource file at build time.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Platform/PhotoshopSDK/PiPL.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <output> <name> <entry point> [version] [category]\n", argv[0]);
        return 2;
    }
    const uint32_t version = argc > 4 ? uint32_t(std::strtoul(argv[4], nullptr, 0)) : 0x00010000u;
    const std::string category = argc > 5 ? argv[5] : "CorvaneHDR";
    const auto bytes = pisdk::makeResourceFile(pisdk::filterProperties(argv[2], category, argv[3], version));
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return out ? 0 : 1;
}
