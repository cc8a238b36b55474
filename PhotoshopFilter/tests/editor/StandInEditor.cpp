// A stand-in for CorvaneHDR in plug-in mode, for the tests: appends its command line to
// $VX_STANDIN_LOG, keeps a copy of the handed image at $VX_STANDIN_COPY, writes
// $VX_STANDIN_WRITE_PRESET at the preset path, then per $VX_STANDIN_MODE rewrites the image
// inverted ("invert"), with the same bytes ("same"), one pixel wider ("bigger") or leaves it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/ImageIO/ImageSource.h"
#include "Platform/ImageIO/ImageWriter.h"

namespace {
// An unset variable and one set to nothing both come back as "", so callers only test empty().
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}
std::string readAll(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
}  // namespace

// Kept apart from main so that each return in it, early or late, still passes through the delay
// and the END line.
int run(int argc, char** argv);

// Each run ends with a line "END <first argument>", after $VX_STANDIN_DELAY_MS.
int main(int argc, char** argv) {
    const int status = run(argc, argv);
    // usleep counts microseconds, hence the factor of 1000. The wait comes before the END line, so
    // a log that shows END belongs to a run whose delay is over.
    if (const char* delay = std::getenv("VX_STANDIN_DELAY_MS")) ::usleep(useconds_t(std::atoi(delay)) * 1000);
    if (const std::string log = env("VX_STANDIN_LOG"); !log.empty() && argc > 1)
        std::ofstream(log, std::ios::app) << "END " << argv[1] << "\n";
    return status;
}

// Returns 2 without an image argument, 1 when the image cannot be decoded or written back, and 0
// otherwise.
int run(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string image = argv[1];
    std::string presetPath;
    // Stopping at i + 1 < argc guarantees that the flag has a value after it; if the flag is
    // repeated, the last one wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-VXPresetPath") == 0) presetPath = argv[i + 1];
    // Logged before anything is written, so the PRESET line shows the preset as handed over and
    // not the one written further down.
    if (const std::string log = env("VX_STANDIN_LOG"); !log.empty()) {
        std::ofstream out(log, std::ios::app);
        out << "ARGS";
        // Gives "ARGS /p/i.tiff|-VXPresetPath|/p/x.vkp": a space before the first argument, bars
        // between the rest and none at the end.
        for (int i = 1; i < argc; ++i) out << (i == 1 ? " " : "|") << argv[i];
        struct stat st{};
        const std::string folder = std::filesystem::path(image).parent_path().string();
        // The mask drops the file type and keeps the permission bits, so a folder open to its
        // owner alone reads "DIR 700".
        if (::stat(folder.c_str(), &st) == 0) out << "\nDIR " << std::oct << (st.st_mode & 07777) << std::dec;
        out << "\nPRESET " << (std::filesystem::exists(presetPath) ? readAll(presetPath) : std::string("none")) << "\n";
    }
    // Copied before the edit, so the copy holds the handed pixels. copy_file throws if the target
    // already exists.
    if (const std::string copy = env("VX_STANDIN_COPY"); !copy.empty()) std::filesystem::copy_file(image, copy);
    if (const std::string preset = env("VX_STANDIN_WRITE_PRESET"); !preset.empty() && !presetPath.empty())
        std::ofstream(presetPath, std::ios::binary | std::ios::trunc) << preset;
    const std::string mode = env("VX_STANDIN_MODE");
    if (mode == "same") {
        // Read in full first, because opening with trunc empties the file.
        const std::string bytes = readAll(image);
        std::ofstream(image, std::ios::binary | std::ios::trunc) << bytes;
        return 0;
    }
    if (mode != "invert" && mode != "bigger") return 0;
    auto source = imageio::ImageSource::createWithPath(image);
    auto picture = source ? source->createImage(0) : nullptr;
    if (!picture) return 1;
    imageio::Image edited = *picture;
    if (mode == "bigger") {
        edited.width += 1;
        // The row size must follow the new width: 20 pixels of 24 bits become 21, which is 63
        // bytes a row. The picture itself is replaced by zeros.
        edited.bytesPerRow = edited.width * edited.bitsPerPixel / 8;
        edited.pixels.assign(edited.bytesPerRow * edited.height, 0);
    } else if (edited.bitsPerComponent == 16) {
        // Inverts whole 16-bit samples, so 0 becomes 65535; memcpy avoids relying on the alignment
        // of the byte buffer.
        for (size_t i = 0; i + 1 < edited.pixels.size(); i += 2) {
            uint16_t v;
            std::memcpy(&v, &edited.pixels[i], 2);
            v = uint16_t(65535 - v);
            std::memcpy(&edited.pixels[i], &v, 2);
        }
    } else {
        for (auto& b : edited.pixels) b = uint8_t(255 - b);
    }
    imageio::Dictionary properties;
    properties.set(imageio::key::Depth, int(edited.bitsPerComponent == 16 ? 16 : 8));
    return imageio::writeImageFile(image, "public.tiff", edited, properties) ? 0 : 1;
}
