// ImageMagick loses the settings ReadImage clones for a read (28.6 KB under a ping) on some
// damaged files; these tests ping cut files from their bytes, and Debian's identify -ping loses
// the same on them. scripts/lsan.supp names ReadImage, but ImageMagick is built without frame
// pointers: the sanitizer's fast unwinder stops at its allocator, which no suppression may name.
// These tests unwind the slow, complete way; ten frames hold ReadImage and the frames of ours that
// called it.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0:malloc_context_size=10"; }
