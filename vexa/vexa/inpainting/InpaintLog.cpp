/*
 * Formats a printf-style message and writes it to zaze::cout, doing no formatting at all while
 * that stream is muted.
 */
#include <vexa/inpainting/InpaintLog.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include <vexa/imaging/ZazeCout.h>

void inpaint_log(const char* format, ...) {
    if (zaze::cout.muted) return;
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring vsnprintf below uses up args, so the real formatting needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        std::string text(size_t(n) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(size_t(n));
        zaze::cout << text;
    }
    va_end(again);
}
