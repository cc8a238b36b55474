// Input: an OpenEXR file for the reader's own OpenEXR road (windows, layers, every
// compression), read from an in-memory file. The pixel budget is cut hard: a forged window
// up to the budget is allocated and cleared for every input, which would dominate the run.
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include <vexa/io/HdrReaders.h>
#include <vexa/io/PixelBudget.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool budget = (vexa::setPixelBudget(uint64_t(1) << 16), true);
    (void)budget;
    if (size > (1 << 20)) return 0;
    const int fd = memfd_create("fuzz.exr", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (write(fd, data, size) == ssize_t(size)) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        vexa::ImageDataPtr out;
        vexa::readOpenExr(path, out);
        (void)vexa::highDynamicRangeSize(path);
    }
    close(fd);
    return 0;
}
