#pragma once

// The framework's face of the compressor that stores layer textures and masks.
#include <vexa/image/Compressor/ImageCompressorProxy.h>
