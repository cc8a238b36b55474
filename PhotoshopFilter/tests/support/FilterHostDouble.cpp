/*
 * Plays the host side of a filter run: it fills a FilterRecord with callbacks, hands it to the
 * plug-in's entry point and moves pixels between the document's planes and interleaved buffers.
 * The callbacks take no context argument, so they find their host through
 * FilterHostDouble::current, which call() sets before it enters the plug-in. What the filter
 * writes stays in outBuffer until the next advance or the end of the selector, when flushOut()
 * stores it in doc. Descriptors carry one optional preset, which getKey and getAlias hand out and
 * putAlias and closeWrite collect.
 */
#include "FilterHostDouble.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Platform/PhotoshopSDK/PIUtilities.h"

// The record owns block, which disposeHandle frees. size is the size asked for and may be 0 while
// the block still has one byte.
struct PIHandleRecord {
    int32_t size;
    char* block;
};
struct PIOpaqueReadDescriptor {
    std::vector<uint8_t> preset;
    bool hasPreset;
    // Set by the first getKey, so that the enumeration yields its single key once and then ends.
    bool keyGiven = false;
};
// Without a value until putAlias stores one; no preset and a preset of zero bytes stay distinct
// through to recordedPreset.
struct PIOpaqueWriteDescriptor {
    std::optional<std::vector<uint8_t>> preset;
};

FilterHostDouble* FilterHostDouble::current = nullptr;

namespace {

Handle newHandle(int32_t size) {
    // calloc may answer null for zero bytes, so an empty handle still asks for one.
    auto* h = new PIHandleRecord{size, static_cast<char*>(std::calloc(size_t(std::max(size, 1)), 1))};
    return h;
}
void disposeHandle(Handle h) {
    if (!h) return;
    std::free(h->block);
    delete h;
}
int32_t handleSize(Handle h) { return h ? h->size : 0; }
// Blocks never move, so locking only hands out the address and unlocking has nothing to undo.
Ptr lockHandle(Handle h, PIBool) { return h ? h->block : nullptr; }
void unlockHandle(Handle) {}

// A descriptor handle holds a flag byte (preset present) and the preset bytes.
Handle descriptorHandle(const std::optional<std::vector<uint8_t>>& preset) {
    const size_t n = preset ? preset->size() : 0;
    // A preset of 3 bytes gives a 4-byte handle, the flag 1 and then the bytes; no preset gives
    // the single byte 0.
    Handle h = newHandle(int32_t(1 + n));
    h->block[0] = preset ? 1 : 0;
    if (n) std::memcpy(h->block + 1, preset->data(), n);
    return h;
}

PIReadDescriptor openRead(PIDescriptorHandle d, const DescriptorKeyID*) {
    if (!d) return nullptr;
    auto* r = new PIOpaqueReadDescriptor{{}, d->block[0] != 0};
    r->preset.assign(d->block + 1, d->block + d->size);
    return r;
}
OSErr closeRead(PIReadDescriptor r) {
    delete r;
    return noErr;
}
PIBool getKey(PIReadDescriptor r, DescriptorKeyID* key, DescriptorTypeID* type, int32_t* flags) {
    if (!r->hasPreset || r->keyGiven) return false;
    r->keyGiven = true;
    *key = PIFourCC("vxpr");
    *type = typeAlias;
    *flags = 0;
    return true;
}
// Each call makes a new handle and keeps no reference to it, so the caller has to dispose of it.
OSErr getAlias(PIReadDescriptor r, Handle* alias) {
    *alias = newHandle(int32_t(r->preset.size()));
    // An empty vector's data() may be null, which memcpy must not get even for zero bytes.
    if (!r->preset.empty()) std::memcpy((*alias)->block, r->preset.data(), r->preset.size());
    return noErr;
}
PIWriteDescriptor openWrite() { return new PIOpaqueWriteDescriptor; }
// Copies the bytes, so the alias handle stays the caller's. A refused call leaves an earlier
// preset in place.
OSErr putAlias(PIWriteDescriptor w, DescriptorKeyID key, Handle alias) {
    if (key != PIFourCC("vxpr") || !alias) return paramErr;
    w->preset.emplace(alias->block, alias->block + alias->size);
    return noErr;
}
// Overwrites recordedPreset even when no alias was put, and gives the caller a new handle in the
// layout openRead expects. The writer is gone afterwards.
OSErr closeWrite(PIWriteDescriptor w, PIDescriptorHandle* d) {
    FilterHostDouble::current->recordedPreset = w->preset;
    *d = descriptorHandle(w->preset);
    delete w;
    return noErr;
}

// A property needs the output pointer of its kind, simple for a number and complex for a new
// handle. An absent title counts as undefined, while absent EXIF gives an empty handle and noErr.
OSErr getProperty(uint32_t, uint32_t key, int32_t, intptr_t* simple, Handle* complex) {
    FilterHostDouble* host = FilterHostDouble::current;
    if (key == propPlayingAction && simple) {
        *simple = host->playingAction;
        return noErr;
    }
    if (key == propTitle && complex && host->title) {
        *complex = newHandle(int32_t(host->title->size()));
        std::memcpy((*complex)->block, host->title->data(), host->title->size());
        return noErr;
    }
    if (key == propEXIFData && complex) {
        *complex = newHandle(int32_t(host->exif.size()));
        if (!host->exif.empty()) std::memcpy((*complex)->block, host->exif.data(), host->exif.size());
        return noErr;
    }
    return errPlugInPropertyUndefined;
}
OSErr setProperty(uint32_t, uint32_t, int32_t, intptr_t, Handle) { return noErr; }

PIBool testAbort() {
    FilterHostDouble* host = FilterHostDouble::current;
    // With abortAfter 3 this answers true from the third progress step on, with 0 at once, and
    // with -1 never. The steps add up over all selectors.
    return host->abortAfter >= 0 && host->progressCalls >= host->abortAfter;
}
void progress(int32_t, int32_t) { ++FilterHostDouble::current->progressCalls; }

SPErr acquire(const char*, int32_t, const void**) { return kSPSuiteNotFoundError; }
SPErr release(const char*, int32_t) { return kSPNoError; }

VRect clip(VRect r, int32_t w, int32_t h) {
    // Each edge is clamped by itself, so a rectangle outside collapses to an empty one: 300 to 400
    // in a width of 256 becomes 256 to 256.
    r.top = std::clamp(r.top, 0, h), r.bottom = std::clamp(r.bottom, 0, h);
    r.left = std::clamp(r.left, 0, w), r.right = std::clamp(r.right, 0, w);
    return r;
}

// Interleaves planes lo…hi of the document's rectangle into the buffer; answers its row bytes.
int32_t gatherPlanes(const FilterHostDouble& host, const VRect& rect, int16_t lo, int16_t hi, std::vector<uint8_t>& buffer) {
    const int32_t bytes = host.depth / 8;
    const int32_t n = hi - lo + 1;
    // Rows have no padding: 10 pixels of planes 0 to 2 at 16 bits take 10 * 3 * 2 = 60 bytes.
    const int32_t rowBytes = (rect.right - rect.left) * n * bytes;
    // The rectangle must not be inverted here, since a negative extent would turn into a huge
    // size_t.
    buffer.assign(size_t(rect.bottom - rect.top) * size_t(rowBytes), 0);
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x)
            for (int32_t p = lo; p <= hi; ++p)
                std::memcpy(buffer.data() + size_t(y - rect.top) * size_t(rowBytes) +
                                (size_t(x - rect.left) * size_t(n) + size_t(p - lo)) * size_t(bytes),
                            host.doc[size_t(p)].data() + (size_t(y) * size_t(host.width) + size_t(x)) * size_t(bytes),
                            size_t(bytes));
    return rowBytes;
}

// Serves the rectangles and planes the filter has set in the record. The buffers are reused, so
// pointers from an earlier advance are no longer valid.
OSErr advance() {
    FilterHostDouble* host = FilterHostDouble::current;
    FilterRecord* r = &host->record;
    ++host->advanceCalls;
    // Comes first, because outBuffer is refilled below and the new input has to show what the
    // filter has already written.
    host->flushOut();
    const VRect in = clip(pisdk::GetInRect(r), host->width, host->height);
    // An empty rectangle or a high plane below the low one asks for no input; inData and
    // inRowBytes then keep their former values.
    if (in.bottom > in.top && in.right > in.left && r->inHiPlane >= r->inLoPlane) {
        r->inRowBytes = gatherPlanes(*host, in, r->inLoPlane, r->inHiPlane, host->inBuffer);
        r->inData = host->inBuffer.data();
    }
    if (r->haveMask) {
        const VRect m = clip(pisdk::GetMaskRect(r), host->width, host->height);
        r->maskRowBytes = m.right - m.left;
        host->maskBuffer.assign(size_t(std::max(0, m.bottom - m.top)) * size_t(std::max(0, r->maskRowBytes)), 0);
        for (int32_t y = m.top; y < m.bottom; ++y)
            for (int32_t x = m.left; x < m.right; ++x)
                host->maskBuffer[size_t(y - m.top) * size_t(r->maskRowBytes) + size_t(x - m.left)] =
                    host->mask[size_t(y) * size_t(host->width) + size_t(x)];
        r->maskData = host->maskBuffer.data();
    }
    const VRect out = clip(pisdk::GetOutRect(r), host->width, host->height);
    if (out.bottom > out.top && out.right > out.left && r->outHiPlane >= r->outLoPlane) {
        // The buffer starts with the document's samples, as a host hands them.
        r->outRowBytes = gatherPlanes(*host, out, r->outLoPlane, r->outHiPlane, host->outBuffer);
        r->outData = host->outBuffer.data();
        // Kept as served, because the filter may change the record before flushOut() stores the
        // buffer.
        host->outRectServed = out;
        host->outLo = r->outLoPlane, host->outHi = r->outHiPlane;
        host->outPending = true;
    }
    return noErr;
}

}  // namespace

FilterHostDouble::FilterHostDouble(int32_t w, int32_t h, int16_t p, int32_t d) : width(w), height(h), depth(d), planes(p) {
    doc.assign(size_t(p), std::vector<uint8_t>(size_t(w) * size_t(h) * size_t(d / 8), 0));
    record.abortProc = testAbort;
    record.progressProc = progress;
    // These are 16-bit coordinates, height first; setBigDocument puts the full 32-bit size in big.
    record.imageSize = {int16_t(h), int16_t(w)};
    record.planes = p;
    record.maxSpace = 10'000'000;
    record.hostSig = kPhotoshopSignature;
    record.imageMode = d == 16 ? plugInModeRGB48 : plugInModeRGBColor;
    record.imageHRes = record.imageVRes = 300 << 16;
    // The entries go by position, so their order must follow the fields of HandleProcs. The record
    // gets the address of this member, so a copied host would point into the other one.
    handleProcs = {0, 5, newHandle, disposeHandle, handleSize, nullptr, lockHandle, unlockHandle, nullptr, nullptr};
    record.handleProcs = &handleProcs;
    propertyProcs = {0, 2, getProperty, setProperty};
    record.propertyProcs = &propertyProcs;
    record.advanceState = advance;
    record.inTileHeight = record.inTileWidth = record.outTileHeight = record.outTileWidth = 256;
    basic.AcquireSuite = acquire;
    basic.ReleaseSuite = release;
    record.sSPBasic = &basic;
    record.depth = d;
    readProcs = {0, 4, openRead, closeRead, getKey, getAlias};
    writeProcs = {0, 3, openWrite, closeWrite, putAlias};
    setFilterRect({0, 0, h, w});
    setBigDocument(true);
}

FilterHostDouble::~FilterHostDouble() {
    disposeHandle(record.parameters);
    // data is taken for a Handle, so the filter must leave there 0 or one that newHandle made.
    disposeHandle(reinterpret_cast<Handle>(data));
    disposeHandle(descriptorParameters.descriptor);
    if (current == this) current = nullptr;
}

uint32_t FilterHostDouble::sample(int32_t p, int32_t x, int32_t y) const {
    const size_t i = size_t(y) * size_t(width) + size_t(x);
    if (depth == 16) {
        uint16_t v;
        // The index counts samples: x 5, y 2 in a width of 100 is sample 205, which starts at byte
        // 410.
        std::memcpy(&v, doc[size_t(p)].data() + i * 2, 2);
        return v;
    }
    return doc[size_t(p)][i];
}
void FilterHostDouble::setSample(int32_t p, int32_t x, int32_t y, uint32_t value) {
    const size_t i = size_t(y) * size_t(width) + size_t(x);
    if (depth == 16) {
        const uint16_t v = uint16_t(value);
        std::memcpy(doc[size_t(p)].data() + i * 2, &v, 2);
    } else {
        // Only the low byte is kept: 300 is stored as 44.
        doc[size_t(p)][i] = uint8_t(value);
    }
}
void FilterHostDouble::setMask(std::vector<uint8_t> m) {
    mask = std::move(m);
    // An empty vector takes the mask away; any other needs width * height bytes, as advance()
    // indexes it by document position.
    record.haveMask = !mask.empty();
}
void FilterHostDouble::setFilterRect(VRect rect) {
    record.filterRect = pisdk::toRect16(rect);
    big.filterRect32 = rect;
}
void FilterHostDouble::setBigDocument(bool offered) {
    bigOffered = offered;
    big.imageSize32 = {height, width};
    big.wholeSize32 = {height, width};
    record.bigDocumentData = offered ? &big : nullptr;
}

void FilterHostDouble::flushOut() {
    // Makes a second flush harmless: the buffer is stored once for each advance that served
    // output.
    if (!outPending) return;
    const int32_t bytes = depth / 8;
    const int32_t n = outHi - outLo + 1;
    const VRect& o = outRectServed;
    const size_t rowBytes = size_t(o.right - o.left) * size_t(n) * size_t(bytes);
    for (int32_t y = o.top; y < o.bottom; ++y)
        for (int32_t x = o.left; x < o.right; ++x)
            for (int32_t p = outLo; p <= outHi; ++p)
                std::memcpy(doc[size_t(p)].data() + (size_t(y) * size_t(width) + size_t(x)) * size_t(bytes),
                            outBuffer.data() + size_t(y - o.top) * rowBytes + (size_t(x - o.left) * size_t(n) + size_t(p - outLo)) * size_t(bytes),
                            size_t(bytes));
    outPending = false;
}

int16_t FilterHostDouble::call(PluginEntry entry, int16_t selector) {
    current = this;
    if (withDescriptorProcs) {
        descriptorParameters.playInfo = playInfo;
        descriptorParameters.readDescriptorProcs = &readProcs;
        descriptorParameters.writeDescriptorProcs = &writeProcs;
        if (selector == filterSelectorParameters || selector == filterSelectorPrepare) {
            // A handle already there is kept, so the one made for the parameters selector can also
            // serve prepare.
            if (actionHasDescriptor && !descriptorParameters.descriptor)
                descriptorParameters.descriptor = descriptorHandle(actionPreset);
        }
        record.descriptorParameters = &descriptorParameters;
    } else {
        record.descriptorParameters = nullptr;
    }
    int16_t result = 0;
    entry(selector, &record, &data, &result);
    // The last advance has no later one to store its output. This happens even when the filter
    // reports an error.
    flushOut();
    return result;
}

int16_t FilterHostDouble::run(PluginEntry entry) {
    // Continue is sent once, so a filter with several tiles has to fetch them through
    // advanceState.
    for (int16_t s : {filterSelectorParameters, filterSelectorPrepare, filterSelectorStart, filterSelectorContinue,
                      filterSelectorFinish})
        if (int16_t r = call(entry, s)) return r;
    return 0;
}

// RTLD_NOW makes unresolved symbols fail here and not at a later call. The handle is the caller's
// to close, and it is set even when the module lacks the entry point.
PluginEntry loadPluginEntry(const std::string& modulePath, void** handle) {
    *handle = ::dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!*handle) return nullptr;
    return reinterpret_cast<PluginEntry>(::dlsym(*handle, "PluginMain"));
}
