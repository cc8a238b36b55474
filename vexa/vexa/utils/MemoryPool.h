#pragma once

// The framework's face of the library's pool of raw pixel buffers.
#include <vexa/utils/MemoryManager/MemoryManager.h>
