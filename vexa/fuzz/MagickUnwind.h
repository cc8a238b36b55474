#pragma once

// ImageMagick's ReadImage loses the settings it clones for a read (16.8 KB, with the pixel cache
// a ping hands it 28.6 KB) on some damaged files: a GIF whose colour indices run past its map, a
// BMP cut short. Debian's own convert and identify -ping lose the same. scripts/lsan.supp names
// ReadImage for it, but ImageMagick is built without frame pointers: the sanitizer's fast
// unwinder stops at its first frame, its allocator, which no suppression may name. A target that
// reaches its readers by content includes this once and unwinds the slow, complete way; ten
// frames hold ReadImage and the frames of ours that called it.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0:malloc_context_size=10"; }
