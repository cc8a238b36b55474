#pragma once

// The framework's face of the edge kernels that compare brackets (the edge mask of a
// four-channel picture).
#include <vexa/imaging/LegacyBlur.h>
