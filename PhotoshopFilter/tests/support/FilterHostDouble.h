#pragma once

// A filter host for the tests: an RGB document of 8 or 16 bits (the host's 16-bit scale is
// 0..32768) with optional fourth plane and selection mask, tiles, progress with an abort after
// n steps, the title, EXIF and playing-action properties, and an action descriptor that may hold
// a preset under 'vxpr' and records what the filter writes there.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/PhotoshopSDK/PIFilter.h"

class FilterHostDouble {
public:
    FilterHostDouble(int32_t width, int32_t height, int16_t planes, int32_t depth);
    ~FilterHostDouble();
    FilterHostDouble(const FilterHostDouble&) = delete;
    FilterHostDouble& operator=(const FilterHostDouble&) = delete;

    // Samples of the document, plane by plane (16-bit values for depth 16).
    uint32_t sample(int32_t plane, int32_t x, int32_t y) const;
    void setSample(int32_t plane, int32_t x, int32_t y, uint32_t value);
    void setMask(std::vector<uint8_t> mask);  // width x height bytes, 0 = not selected
    void setFilterRect(VRect rect);
    void setBigDocument(bool offered);

    // Calls one selector; the filter's result.
    int16_t call(PluginEntry entry, int16_t selector);
    // The whole run: parameters, prepare, start, continue, finish; stops at the first failure.
    int16_t run(PluginEntry entry);

    FilterRecord record{};
    intptr_t data = 0;
    std::optional<std::string> title;      // as the host holds it, Mac OS Roman
    std::vector<uint8_t> exif;
    intptr_t playingAction = 0;
    int abortAfter = -1;                   // progress steps before abortProc answers true
    int progressCalls = 0;
    int advanceCalls = 0;
    // The action: a descriptor present to read (with or without a preset) and the play mode.
    bool withDescriptorProcs = true;
    bool actionHasDescriptor = false;
    std::optional<std::vector<uint8_t>> actionPreset;
    int16_t playInfo = plugInDialogDisplay;
    // What the filter recorded under 'vxpr' at finish.
    std::optional<std::vector<uint8_t>> recordedPreset;

    static FilterHostDouble* current;
    void flushOut();

    int32_t width, height, depth;
    int16_t planes;
    std::vector<std::vector<uint8_t>> doc;  // per plane, bytes per sample = depth / 8
    std::vector<uint8_t> mask;
    std::vector<uint8_t> inBuffer, outBuffer, maskBuffer;
    VRect outRectServed{};
    int16_t outLo = 0, outHi = -1;
    bool outPending = false;
    BigDocumentStruct big{};
    bool bigOffered = true;
    HandleProcs handleProcs{};
    PropertyProcs propertyProcs{};
    PIDescriptorParameters descriptorParameters{};
    ReadDescriptorProcs readProcs{};
    WriteDescriptorProcs writeProcs{};
    SPBasicSuite basic{};
};

// Loads the built filter module's entry point (nullptr when missing).
PluginEntry loadPluginEntry(const std::string& modulePath, void** handle);
