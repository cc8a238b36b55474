#pragma once

// The framework's face of the platform reading path: pictures read through the image stand-in,
// their colour spaces and EXIF.
#include <vexa/io/imageio/CoreGraphicsHelpers.h>
#include <vexa/io/imageio/ImageReaderObjCHelper.h>
