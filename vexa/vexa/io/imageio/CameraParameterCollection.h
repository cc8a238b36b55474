#pragma once

#include <string>

namespace vexa {

// Developer tool: walks the folder tree and prints, on standard output, "Cameras found: N"
// and one brace-initialised table row per camera model of its raw files (LibRaw's make and
// model, the platform's pixel size, the first file seen); a file LibRaw cannot open gives a
// commented-out row.
void develop_CollectCamerasParamsFromRawFiles(std::string folder);

}  // namespace vexa
