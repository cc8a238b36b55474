// Files compiled into the library's read-only data with the assembler's .incbin, each followed
// by a NUL so that texts can be used as C strings, and looked up by name.
#pragma once

#include <cstddef>
#include <cstring>

// Defines `symbol_begin`/`symbol_end` around the bytes of `path` (a string literal).
#define VX_EMBED_FILE(symbol, path)       \
    __asm__(".section .rodata\n"          \
            ".balign 16\n"                \
            ".hidden " #symbol "_begin\n" \
            #symbol "_begin:\n"           \
            ".incbin \"" path "\"\n"      \
            ".hidden " #symbol "_end\n"   \
            #symbol "_end:\n"             \
            ".byte 0\n"                   \
            ".previous\n");               \
    extern "C" const char symbol##_begin[];  \
    extern "C" const char symbol##_end[];

namespace vexa {

struct EmbeddedFile {
    const char* name;
    const char* begin;
    const char* end;
};

// The file of `table` called `name`, its length (without the trailing NUL) in `length`; null and
// 0 for an unknown or null name.
template <size_t N>
const char* findEmbeddedFile(const EmbeddedFile (&table)[N], const char* name, size_t& length) {
    length = 0;
    if (!name) return nullptr;
    for (const EmbeddedFile& f : table) {
        if (std::strcmp(f.name, name) != 0) continue;
        length = size_t(f.end - f.begin);
        return f.begin;
    }
    return nullptr;
}

}  // namespace vexa
