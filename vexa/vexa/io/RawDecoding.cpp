#include <vexa/io/RawDecoding.h>

#include <libraw/libraw.h>
#include <Platform/Files/InputFile.h>

namespace vexa {

namespace {
RawDecoding& registered() {
    static RawDecoding decoding;
    return decoding;
}
}  // namespace

// Registered once while the library loads, before anything reads it.
void registerRawDecoding(RawDecoding decoding) { registered() = std::move(decoding); }

const RawDecoding& rawDecoding() { return registered(); }

std::shared_ptr<LibRaw> makeRawHandle() {
    if (const RawDecoding& d = rawDecoding(); d.makeLibRaw) return d.makeLibRaw();
    return std::make_shared<LibRaw>(0);
}

std::unique_ptr<LibRaw> newRawHandle() { return std::make_unique<LibRaw>(0); }

// LibRaw opens the path itself, and would wait on a FIFO for ever.
int openRawFile(LibRaw& raw, const std::string& path) {
    if (!files::isReadableRegularFile(path)) return LIBRAW_IO_ERROR;
    return raw.open_file(path.c_str(), kRawBufferLimit);
}

int openRawFile(LibRaw& raw, const std::string& path, const std::vector<uint8_t>* bytes) {
    if (!bytes || bytes->empty()) return openRawFile(raw, path);
    return raw.open_buffer(const_cast<uint8_t*>(bytes->data()), bytes->size());
}

}  // namespace vexa
