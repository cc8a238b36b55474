// The tests' own filters, one module per behaviour (VX_TEST_FILTER): 1 inverting, 2 cancelling
// in the parameters call, 3 writing the upper half only, 4 asking four planes, 5 throwing.
// When VX_TEST_FILTER_LOG names a file, each call appends what it saw.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "Platform/PhotoshopSDK/PIFilter.h"
#include "Platform/PhotoshopSDK/PIUtilities.h"

namespace {

// The file is opened and closed for each line, so what was noted stays on disk even if the filter
// throws afterwards.
void note(const std::string& text) {
    const char* path = std::getenv("VX_TEST_FILTER_LOG");
    if (!path || !*path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fputs((text + "\n").c_str(), f);
        std::fclose(f);
    }
}

// Records how the host answers three requests: the title, an arbitrary property key and a suite by
// an invented name. The title's handle is disposed here once its size is noted; -1 stands for no
// handle.
void probeHost(FilterRecord* r) {
    Handle title = nullptr;
    const OSErr e = r->propertyProcs->getPropertyProc(kPhotoshopSignature, propTitle, 0, nullptr, &title);
    note("titl " + std::to_string(e) + " " + std::to_string(title ? r->handleProcs->getSizeProc(title) : -1));
    if (title) r->handleProcs->disposeProc(title);
    intptr_t simple = 0;
    note("prop " + std::to_string(r->propertyProcs->getPropertyProc(kPhotoshopSignature, PIFourCC("abcd"), 0, &simple, nullptr)));
    // Starts as null so that the note can tell whether the call stored a pointer.
    const void* suite = nullptr;
    note("suite " + std::to_string(r->sSPBasic->AcquireSuite("No Such Suite", 1, &suite)) + (suite ? " set" : " untouched"));
}

// Does the whole filter rectangle in one advanceState: set rectangles and planes, advance, then
// read the buffers.
void start(FilterRecord* r) {
    const VRect f = pisdk::GetFilterRect(r);
    const int kind = VX_TEST_FILTER;
    // Thrown before any request to the host; nothing in this module catches it, so it leaves
    // through PluginMain.
    if (kind == 5) throw std::runtime_error("filter failed");
    if (kind == 1) probeHost(r);
    // The last plane, inclusive: 2 means three planes and 3 means four, hence n = hi + 1 below.
    const int16_t hi = kind == 4 ? 3 : 2;
    VRect out = f;
    // Half the height, rounded down, but 10 pixels wider on both sides: a rectangle 101 rows high
    // and 50 wide asks for 50 rows of 70 pixels.
    if (kind == 3) out = {f.top, f.left - 10, f.top + (f.bottom - f.top) / 2, f.right + 10};
    pisdk::SetInRect(r, f);
    pisdk::SetOutRect(r, out);
    r->inLoPlane = r->outLoPlane = 0;
    r->inHiPlane = r->outHiPlane = hi;
    // On an error the buffers are not touched; the code goes to the log only, not into the entry
    // point's result.
    if (OSErr e = r->advanceState()) {
        note("advance " + std::to_string(e));
        return;
    }
    // Read back after advancing, since the loops must follow the rectangles the buffers now stand
    // for. Input is indexed by output coordinates, so the output must lie within the input.
    out = pisdk::GetOutRect(r);
    const VRect in = pisdk::GetInRect(r);
    const auto* src = static_cast<const uint8_t*>(r->inData);
    auto* dst = static_cast<uint8_t*>(r->outData);
    const int n = hi + 1;
    for (int32_t y = out.top; y < out.bottom; ++y)
        for (int32_t x = out.left; x < out.right; ++x)
            for (int p = 0; p < n; ++p) {
                // Samples are interleaved and offsets count from the rectangle's corner: with
                // in.left 10, x 12, three planes and p 1, the sample is byte 7 of its row.
                const uint8_t v = src[size_t(y - in.top) * size_t(r->inRowBytes) + size_t(x - in.left) * size_t(n) + size_t(p)];
                // Plane 3 gets marker values, 7 where the input was 0 and 99 elsewhere; the other
                // planes are copied for kind 4 and inverted otherwise.
                dst[size_t(y - out.top) * size_t(r->outRowBytes) + size_t(x - out.left) * size_t(n) + size_t(p)] =
                    p == 3 ? uint8_t(v == 0 ? 7 : 99) : uint8_t(kind == 4 ? v : 255 - v);
            }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void PluginMain(int16_t selector, void* record, intptr_t*, int16_t* result) {
    note("selector " + std::to_string(selector));
    auto* r = static_cast<FilterRecord*>(record);
    switch (selector) {
    case filterSelectorParameters:
        if (VX_TEST_FILTER == 2) *result = userCanceledErr;
        break;
    case filterSelectorPrepare:
        // The block is optional, so it is checked before the filter announces 32-bit coordinates.
        if (r->bigDocumentData) r->bigDocumentData->PluginUsing32BitCoordinates = 1;
        break;
    case filterSelectorStart: start(r); break;
    case filterSelectorContinue:
        // Empty rectangles tell the host that no further pass is wanted, as start has already done
        // all the work.
        pisdk::SetInRect(r, {0, 0, 0, 0});
        pisdk::SetOutRect(r, {0, 0, 0, 0});
        break;
    default: break;
    }
}
