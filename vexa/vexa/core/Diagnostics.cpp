/*
 * Writes one-line messages to standard error, headed by the name of the calling function, and
 * keeps a process-wide count of out-of-memory events. The formatting variant passes its text to
 * writeDiagnostic, which shortens the signature and leaves the output to writeDiagnosticAs. The
 * counter is separate and prints nothing.
 */
#include <vexa/core/Diagnostics.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace vexa {

void writeDiagnosticAs(std::string_view signature, std::string_view message) {
    // One fputs per line so lines from several threads do not interleave.
    std::string line;
    line.reserve(signature.size() + message.size() + 2);
    if (!signature.empty()) {
        line += signature;
        line += ' ';
    }
    line += message;
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

// Turns "void vexa::Foo<int>::bar(int) const" into "vexa::Foo<int>::bar". The result is a view
// into signature, so it is valid only as long as that text is.
std::string_view functionName(std::string_view signature) {
    // The parameter list opens at the first "(" outside template arguments; an operator's own
    // symbols ("operator()", "operator<") are stepped over.
    size_t open = std::string_view::npos;
    int angles = 0;
    for (size_t i = 0; i < signature.size(); ++i) {
        if (signature.substr(i).starts_with("operator") && (i == 0 || signature[i - 1] == ':' || signature[i - 1] == ' ')) {
            i += 8;
            if (signature.substr(i).starts_with("()")) i += 2;
            while (i < signature.size() && std::string_view("<>=!+-*/%^&|~[],").find(signature[i]) != std::string_view::npos) ++i;
            // Steps back one because the loop's own increment follows; otherwise the "(" after
            // "operator<" would be missed.
            --i;
            continue;
        }
        if (signature.substr(i).starts_with("(anonymous namespace)")) {  // clang's spelling
            // The text has 21 characters; the loop adds the last one. Its "(" must not be taken
            // for the parameter list.
            i += 20;
            continue;
        }
        const char c = signature[i];
        if (c == '<') ++angles;
        if (c == '>' && angles > 0) --angles;
        if (c == '(' && angles == 0) {
            open = i;
            break;
        }
    }
    if (open == std::string_view::npos) return signature;
    // The name starts after the last space outside brackets before it (the return type ends there).
    size_t start = 0;
    int depth = 0;
    // Scanning backwards, closing brackets raise the depth, so the space in "Map<int, float>" does
    // not end the name.
    for (size_t i = open; i-- > 0;) {
        const char c = signature[i];
        if (c == '>' || c == ')') ++depth;
        if ((c == '<' || c == '(') && depth > 0) --depth;
        if (c == ' ' && depth == 0) {
            start = i + 1;
            break;
        }
    }
    // A pointer or reference mark can cling to the name, as in "char *name(", and is stripped
    // next.
    std::string_view name = signature.substr(start, open - start);
    while (!name.empty() && (name.front() == '*' || name.front() == '&')) name.remove_prefix(1);
    return name.empty() ? signature : name;
}

namespace {
std::atomic<uint64_t> gOutOfMemory{0};
}  // namespace

// Relaxed order is enough: the additions are atomic, and the count is not used to publish other
// data.
void noteOutOfMemory() { gOutOfMemory.fetch_add(1, std::memory_order_relaxed); }

uint64_t outOfMemoryCount() { return gOutOfMemory.load(std::memory_order_relaxed); }

void writeDiagnostic(std::string_view message, const std::source_location& where) {
    writeDiagnosticAs(functionName(where.function_name()), message);
}

void writeDiagnosticf(const std::source_location& where, const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 1023 characters plus the terminator.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    writeDiagnostic(buffer, where);
}

}  // namespace vexa
