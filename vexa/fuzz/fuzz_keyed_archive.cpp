// Input: a keyed archive (a binary property list with "$top" and "$objects"), as the previous
// version's presets are read at launch, from Import Presets… and from every preset of a pack.
#include <cstdint>
#include <set>
#include <string>

#include "Platform/Foundation/KeyedUnarchiver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    static const std::set<std::string> presetClasses = {"VXCor2017Preset", "VXParameter", "VXCor2017Layer"};
    ns::Error error;
    const auto value = ns::KeyedUnarchiver::unarchivedObjectOfClasses(presetClasses, ns::Data(data, data + size), &error);
    // A refusal always says why.
    if (!value && error.message.empty()) __builtin_trap();
    return 0;
}
