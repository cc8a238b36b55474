// The OpenCL implementation (PoCL) and its LLVM are built without frame pointers: the
// sanitizer's fast unwinder stops at their first frame, and the blocks PoCL keeps from compiling
// a kernel would then show no function a suppression could name (scripts/lsan.supp). These tests
// unwind the slow, complete way.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
