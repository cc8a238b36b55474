#pragma once

// The framework's face of the library's pixel buffers: the typed image buffer and the
// one-channel mask.
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/MaskImage/MaskImage.h>
