/*
 * Turns GL's numeric codes, info logs and error flags into readable log lines. The name functions
 * map enumerators to string literals, which the debug callback and the error check put into their
 * messages. The status checks read a compile or link result and, on failure, fetch the info log
 * through one shared template. All GL calls go through the gl table, so before the loader has run
 * they do nothing and answer zero.
 */
#include <vexa/glrenderer/GLDiagnostics.h>

#include <algorithm>
#include <type_traits>
#include <vector>

#include <vexa/glrenderer/GLLoader.h>
#include <vexa/utils/Log/Log.h>

namespace vexa {

// Returns string literals, as do the three functions below, so callers may keep the pointer and
// must not free it.
const char* ogl_get_error_code_str(std::uint32_t code) {
    switch (code) {
        case GL_NO_ERROR: return "GL_NO_ERROR";
        case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
        case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
        case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
        case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
        case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
        default: return "unknown error code";
    }
}

const char* getStringForSource(std::uint32_t source) {
    switch (source) {
        case GL_DEBUG_SOURCE_API: return "DEBUG_SOURCE_API";
        case GL_DEBUG_SOURCE_WINDOW_SYSTEM: return "DEBUG_SOURCE_WINDOW_SYSTEM";
        case GL_DEBUG_SOURCE_SHADER_COMPILER: return "DEBUG_SOURCE_SHADER_COMPILER";
        case GL_DEBUG_SOURCE_THIRD_PARTY: return "DEBUG_SOURCE_THIRD_PARTY";
        case GL_DEBUG_SOURCE_APPLICATION: return "DEBUG_SOURCE_APPLICATION";
        case GL_DEBUG_SOURCE_OTHER: return "DEBUG_SOURCE_OTHER";
        default: return "(undefined)";
    }
}

const char* getStringForType(std::uint32_t type) {
    switch (type) {
        case GL_DEBUG_TYPE_ERROR: return "DEBUG_TYPE_ERROR";
        case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR: return "DEBUG_TYPE_DEPRECATED_BEHAVIOR";
        case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR: return "DEBUG_TYPE_UNDEFINED_BEHAVIOR";
        case GL_DEBUG_TYPE_PORTABILITY: return "DEBUG_TYPE_PORTABILITY";
        case GL_DEBUG_TYPE_PERFORMANCE: return "DEBUG_TYPE_PERFORMANCE";
        case GL_DEBUG_TYPE_OTHER: return "DEBUG_TYPE_OTHER";
        case GL_DEBUG_TYPE_MARKER: return "DEBUG_TYPE_MARKER";
        case GL_DEBUG_TYPE_PUSH_GROUP: return "DEBUG_TYPE_PUSH_GROUP";
        case GL_DEBUG_TYPE_POP_GROUP: return "DEBUG_TYPE_POP_GROUP";
        default: return "(undefined)";
    }
}

const char* getStringForSeverity(std::uint32_t severity) {
    switch (severity) {
        case GL_DEBUG_SEVERITY_HIGH: return "DEBUG_SEVERITY_HIGH";
        case GL_DEBUG_SEVERITY_MEDIUM: return "DEBUG_SEVERITY_MEDIUM";
        case GL_DEBUG_SEVERITY_LOW: return "DEBUG_SEVERITY_LOW";
        case GL_DEBUG_SEVERITY_NOTIFICATION: return "DEBUG_SEVERITY_NOTIFICATION";
        default: return "(undefined)";
    }
}

namespace {

// The info log as far as GL wrote it; a terminator is added whatever the driver wrote.
template <typename GetLength, typename GetLog>
std::string infoLog(GetLength getLength, GetLog getLog) {
    GLint length = 0;
    getLength(&length);
    std::vector<char> text(std::size_t(std::max(length, 0)) + 1, '\0');
    GLsizei written = 0;
    getLog(GLsizei(text.size()), &written, text.data());
    // Keeps the count within the buffer whatever was reported, with the last byte left for the
    // terminator.
    written = std::clamp(written, 0, GLsizei(text.size() - 1));
    return std::string(text.data(), std::size_t(written));
}

}  // namespace

std::string shaderInfoLog(std::uint32_t shader) {
    return infoLog([&](GLint* n) { gl.GetShaderiv(shader, GL_INFO_LOG_LENGTH, n); },
                   [&](GLsizei size, GLsizei* written, char* text) { gl.GetShaderInfoLog(shader, size, written, text); });
}

std::string programInfoLog(std::uint32_t program) {
    return infoLog([&](GLint* n) { gl.GetProgramiv(program, GL_INFO_LOG_LENGTH, n); },
                   [&](GLsizei size, GLsizei* written, char* text) { gl.GetProgramInfoLog(program, size, written, text); });
}

bool get_shader_error_status(std::uint32_t shader, std::uint32_t status) {
    // Starting at 0 means that a query which writes nothing, such as one on an invalid shader,
    // counts as a failure.
    GLint value = 0;
    gl.GetShaderiv(shader, status, &value);
    if (value != 0) return false;
    const std::string text = shaderInfoLog(shader);
    if (!text.empty()) LogError("CompileShader: %s", text.c_str());
    return true;
}

// The same inverted result as for shaders: true means failure, even when the info log is empty and
// nothing is logged.
bool get_program_error_status(std::uint32_t program, std::uint32_t status) {
    GLint value = 0;
    gl.GetProgramiv(program, status, &value);
    if (value != 0) return false;
    const std::string text = programInfoLog(program);
    if (!text.empty()) LogError("CompileShader: %s\n", text.c_str());
    return true;
}

void OpenGLDebugLog(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei, const GLchar* message,
                    const void*) {
    // Filtered before any formatting, so frequent low-value messages cost only this comparison.
    if (severity == GL_DEBUG_SEVERITY_NOTIFICATION || severity == GL_DEBUG_SEVERITY_LOW) return;
    LogError("Type: %s; Source: %s; ID: %d; Severity : %s\n", getStringForType(type), getStringForSource(source),
             int(id), getStringForSeverity(severity));
    LogError("Message : %s\n", message ? message : "");
}

}  // namespace vexa

void check_gl_errors(const char* file, int line) {
    // Bounded: a lost context may answer an error on every call.
    for (int i = 0; i < 64; ++i) {
        // glGetError returns and clears one flag per call, so it is asked until it answers
        // GL_NO_ERROR. The unloaded no-op answers 0, which is GL_NO_ERROR, and ends the loop at
        // once.
        const GLenum error = vexa::gl.GetError();
        if (error == GL_NO_ERROR) return;
        vexa::LogError("GL_%s - %s:%d", vexa::ogl_get_error_code_str(error), file ? file : "", line);
    }
}

// GL calls the callback through this pointer type, so a changed parameter list must fail the build
// here.
static_assert(std::is_same_v<decltype(&vexa::OpenGLDebugLog), GLDEBUGPROC>, "registrable as the GL debug callback");
