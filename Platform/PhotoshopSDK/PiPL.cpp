#include "Platform/PhotoshopSDK/PiPL.h"

#include <algorithm>

namespace pisdk {

namespace {
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void putCode(std::vector<uint8_t>& out, const std::string& code) {
    for (size_t i = 0; i < 4; ++i) out.push_back(i < code.size() ? uint8_t(code[i]) : uint8_t(' '));
}
}  // namespace

std::vector<uint8_t> piplFourCC(const std::string& code) {
    std::vector<uint8_t> out;
    putCode(out, code);
    return out;
}

std::vector<uint8_t> piplPascalString(const std::string& text) {
    const size_t n = text.size() > 255 ? 255 : text.size();
    std::vector<uint8_t> out(n + 1);
    out[0] = uint8_t(n);
    std::copy(text.begin(), text.begin() + std::ptrdiff_t(n), out.begin() + 1);
    return out;
}

std::vector<uint8_t> piplInt32(uint32_t value) {
    std::vector<uint8_t> out;
    put32(out, value);
    return out;
}

std::vector<PiPLProperty> filterProperties(const std::string& name, const std::string& category,
                                           const std::string& entryPoint, uint32_t version) {
    // In the order readers look for them: name, entry point, version.
    return {{"kind", piplFourCC("8BFM")},
            {"name", piplPascalString(name)},
            {"catg", piplPascalString(category)},
            {"mi64", piplPascalString(entryPoint)},
            {"vers", piplInt32(version)}};
}

std::vector<uint8_t> makeResourceFile(const std::vector<PiPLProperty>& properties) {
    // The PiPL resource body: version, count, then the property records.
    std::vector<uint8_t> pipl;
    put16(pipl, 0);
    put32(pipl, uint32_t(properties.size()));
    for (const auto& p : properties) {
        putCode(pipl, "8BIM");
        putCode(pipl, p.key);
        put32(pipl, 0);
        const size_t padded = (p.data.size() + 3) & ~size_t(3);
        put32(pipl, uint32_t(padded));
        pipl.insert(pipl.end(), p.data.begin(), p.data.end());
        pipl.resize(pipl.size() + (padded - p.data.size()), 0);
    }
    // Resource-fork layout: header (256 bytes), data (each resource behind its length), map.
    std::vector<uint8_t> data;
    put32(data, uint32_t(pipl.size()));
    data.insert(data.end(), pipl.begin(), pipl.end());

    std::vector<uint8_t> map(16 + 4 + 2 + 2 + 2, 0);  // header copy, handle, file ref, attributes
    const uint16_t typeListOffset = 28, nameListOffset = 28 + 2 + 8 + 12;
    put16(map, typeListOffset);
    put16(map, nameListOffset);
    put16(map, 0);  // number of types - 1
    putCode(map, "PiPL");
    put16(map, 0);        // number of resources of this type - 1
    put16(map, 2 + 8);    // reference list, from the type list
    put16(map, 16000);    // resource id
    put16(map, 0xFFFF);   // no name
    put32(map, 0);        // attributes and data offset 0
    put32(map, 0);        // handle

    std::vector<uint8_t> file;
    const uint32_t dataOffset = 256;
    put32(file, dataOffset);
    put32(file, dataOffset + uint32_t(data.size()));
    put32(file, uint32_t(data.size()));
    put32(file, uint32_t(map.size()));
    file.resize(256, 0);
    file.insert(file.end(), data.begin(), data.end());
    std::copy(file.begin(), file.begin() + 16, map.begin());
    file.insert(file.end(), map.begin(), map.end());
    return file;
}

}  // namespace pisdk
