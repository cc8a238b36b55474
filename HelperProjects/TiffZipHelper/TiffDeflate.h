#pragma once

#include <string>

// Rewrites the stripped TIFF at `path` with Deflate compression, every page and its tags that
// describe the picture kept; the new file replaces the old only once complete. False (and the
// file untouched) when it is no TIFF this can rewrite.
bool resaveTiffWithDeflate(const std::string& path);
