#pragma once

// The framework's face of the library's file helpers: file-system tests, path parts, user
// folders.
#include <vexa/utils/Files/FileUtils.h>
