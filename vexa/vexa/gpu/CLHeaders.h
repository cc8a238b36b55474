#pragma once

// The OpenCL 1.2 interface, the level every call of the library keeps to.
#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>
