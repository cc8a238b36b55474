#pragma once

#include <memory>
#include <string>

#include <vexa/color/lut/BaseLUTMapper.h>
#include <vexa/color/lut/BaseLUTReader.h>

namespace vexa {

// The reader for the path's extension ("cube", "3dl", "look" or "csp", any case); empty for
// any other. The file is not opened.
std::shared_ptr<BaseLUTReader> CreateLUTReader(const std::string& path);

// A mapper over the table in the file: linear for a 1-D table, tetrahedral for a 3-D one.
// Empty for an unknown extension or a file that does not load.
std::shared_ptr<BaseLUTMapper> CreateLUTMapper(const std::string& path);

class LUTTransform;
// The file's whole transform (pre-tables, domain, table, output scale). Empty, with `why`
// set to a sentence for the user, when there is no reader for the extension, the file
// cannot be opened or it does not load.
std::shared_ptr<const LUTTransform> CreateLUTTransform(const std::string& path, std::string& why);
// A sentence for a reader status, for loads that gave no reason of their own.
std::string describeLUTStatus(int32_t status);

}  // namespace vexa
