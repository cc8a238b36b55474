#pragma once

// The framework's face of an image's view cache: the working image, preview, thumbnail and
// transformed image derived from a full-size image.
#include <vexa/image/ImageDataComputeUnit/ImageDataComputeUnit.h>
