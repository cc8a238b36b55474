#pragma once

#include <cstdint>

// The menu items by tag (VXMenuTags.def); code finds, sets and switches on tags with these.
enum VXMenuTag : int64_t {
#define VX_MENU_TAG(name, tag) name = tag,
#include "Classes/Service/Services/VXMenuTags.def"
#undef VX_MENU_TAG
};
