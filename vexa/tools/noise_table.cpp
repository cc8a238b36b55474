// Prints the source text of the built-in noise-profile table for a noise-profile JSON file.
#include <cstdio>
#include <exception>

#include <vexa/imaging/ZazeCout.h>
#include <vexa/noise/NoiseProfileConverter.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s noiseprofiles.json\n", argv[0]);
        return 2;
    }
    zaze::cout.muted = false;
    try {
        devReadNoiseprofile(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
