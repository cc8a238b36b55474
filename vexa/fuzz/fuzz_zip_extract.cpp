// Input: a zip archive, extracted as a preset pack or a zipped document is, under limits small
// enough for the fuzzer's memory limit; nothing may land outside the destination.
#include <cstdint>
#include <fstream>

#include "FuzzFolder.h"
#include "VXCore/Helpers/VXZipArchiveHelper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    const std::filesystem::path root = freshFuzzFolder("zip");
    const std::filesystem::path archive = root / "pack.zip", destination = root / "out" / "inside";
    std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    VXUnzipLimits limits;
    limits.maxTotalBytes = uint64_t(64) << 20;
    limits.maxEntries = 1000;
    VXZipArchiveHelper::unzipFileAtPath(archive.string(), destination.string(), limits);
    // Whatever was written is under the destination: "out" holds nothing else.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root / "out", ec))
        if (e.path().filename() != "inside") __builtin_trap();
    return 0;
}
