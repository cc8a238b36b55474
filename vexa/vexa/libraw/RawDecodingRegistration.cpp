// Hands image input the raw decoder when the library loads.
#include <vexa/io/RawDecoding.h>
#include <vexa/libraw/RawImageLibRaw.h>
#include <vexa/libraw/VXLibRaw.h>

namespace vexa {

namespace {

// The lambda is called while this constant is initialised, so registration is its side effect; the
// stored true merely gives the initialiser a value.
const bool registered = [] {
    RawDecoding d;
    d.makeDecoder = [](std::shared_ptr<bool> cancel) -> std::shared_ptr<RawImage> {
        return std::make_shared<RawImageLibRaw>(std::move(cancel));
    };
    d.makeLibRaw = []() -> std::shared_ptr<LibRaw> { return std::make_shared<VXLibRaw>(); };
    d.fujiSize = [](const LibRaw& raw) {
        // For a LibRaw object of another class the cast gives null, and the size reported is 0 x
        // 0.
        const auto* ours = dynamic_cast<const VXLibRaw*>(&raw);
        return ours ? ours->getFujiSize() : Size(0, 0);
    };
    d.cropRect = [](const LibRaw& raw) { return RawImageLibRaw::getCropRect(&raw); };
    registerRawDecoding(std::move(d));
    return true;
}();

}  // namespace

}  // namespace vexa
