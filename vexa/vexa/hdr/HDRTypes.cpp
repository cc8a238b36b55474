/*
 * Gives merge steps one way to read a frame's pixels, whether it is held in floats or in 8-bit
 * codes with an optional pending row edit.
 */
#include <vexa/hdr/HDRTypes.h>

#include <tbb/blocked_range.h>

#include <vexa/io/WorkingSpace.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace vexa {

Size hdr_frame_t::size() const {
    if (data) return data->size();
    return codes ? codes->size() : Size();
}

// Needs a loaded frame. Read the returned pointer, not `scratch`, which stays untouched when the
// frame holds floats.
const PixelRGB<float>* hdr_frame_t::floatRow(int y, PixelRGB<float>* scratch, unsigned lane) const {
    if (data) return data->row(y);
    codes->rowsToFloat(y, 1, scratch, lane);
    if (edit) edit->edit(y, scratch);
    return scratch;
}

void hdr_frame_t::expandToFloat() {
    if (data || !codes) return;
    data = codes->toFloat();
    codes.reset();
    // The edit has to be written into the pixels now, because floatRow ignores it once `data` is
    // set.
    if (!edit) return;
    const FrameRowEdit& e = *edit;
    ImageData& pixels = *data;
    loops::parallelFor(tbb::blocked_range<int>(0, pixels.height(), 1), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y) e.edit(y, pixels.row(y));
    });
    edit.reset();
}

void expandToFloat(std::vector<hdr_frame_t>& frames) {
    // Each conversion runs over its rows side by side already.
    for (hdr_frame_t& f : frames) f.expandToFloat();
}

}  // namespace vexa
