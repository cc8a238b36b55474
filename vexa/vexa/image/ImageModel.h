#pragma once

// The framework's face of the library's image model: an opened picture, the source it forwards
// to and the metadata record.
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>
