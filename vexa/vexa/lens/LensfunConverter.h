#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <vexa/lens/LensProfile.h>

class FStream;

namespace vexa {

// The lens database ("data.qlcdb") made from lensfun's XML database (tool vx_lens_database,
// run by the build). NOTICE.md says how each lensfun model becomes the store's parameter sets.
struct LensfunDatabase {
    // In the order they are written; names are the lensfun texts, which the writer hashes.
    std::vector<std::pair<uint64_t, LensProfilePtr>> profiles;
    int lenses = 0;           // lens entries read
    int dropped = 0;          // entries of a name already taken by a richer entry
    int unsupportedGeometry = 0;  // distortion entries of projections the mapper does not model
    // Largest fit residuals: distortion as the largest displacement, in units of the calibration
    // sensor's half short side; vignetting as the RMS deviation from flat.
    double worstDistortionFit = 0, worstVignetteFit = 0;
    // Converted entries, and those whose fit is within half a pixel on a 24-MP frame (distortion)
    // or within 1 % RMS of flat (vignetting).
    int distortionEntries = 0, distortionWithinHalfPixel = 0, vignetteEntries = 0, vignetteWithinOnePercent = 0;
    // The largest displacement error of every converted distortion frame, in half short sides.
    std::vector<double> distortionErrors;
};

// Converts the lensfun documents (XML texts). Throws std::runtime_error naming the document
// when one does not parse.
LensfunDatabase convertLensfunDatabase(const std::vector<std::string>& documents);

// The database file: the profile count, then each key and profile record.
void writeLensDatabase(const LensfunDatabase& database, FStream* stream);

// The companion list of plain lens names ("data.qlcnames", LensStore::loadNames): the hash
// each profile's record holds, a tab, and lensfun's name, one profile a line.
std::string lensDatabaseNames(const LensfunDatabase& database);

}  // namespace vexa
