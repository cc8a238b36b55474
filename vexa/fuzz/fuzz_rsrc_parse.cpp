// Input: a filter bundle's resource file, scanned for each property the launcher reads, record
// after record, as VXPSRSRCParser does with the bytes of the "….rsrc" file.
#include <cstdint>
#include <string>
#include <vector>

#include "HelperProjects/VXPSPluginLauncher/VXPSRSRCParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    const std::vector<uint8_t> content(data, data + size);
    for (const char* key : {"kind", "name", "vers", "8664", "mi64", "catg"}) {
        size_t start = 0;
        // Each record found moves the start on, as the launcher's loops do.
        for (int found = 0; found < 256; ++found) {
            size_t place = start;
            VXPSRSRCParser::rsrcContent(content, key, place);
            if (place == std::string::npos) break;
            if (place < start || place >= size) __builtin_trap();
            start = place + 1;
        }
    }
    return 0;
}
