#pragma once

#include <cstdint>
#include <string>

#include <GL/glcorearb.h>

namespace vexa {

// Constant names of GL error codes and debug-output enumerations; "unknown error code" or
// "(undefined)" for values outside their tables.
const char* ogl_get_error_code_str(std::uint32_t code);
const char* getStringForSource(std::uint32_t source);
const char* getStringForType(std::uint32_t type);
const char* getStringForSeverity(std::uint32_t severity);

// True when the status (compile or link) reads 0, after logging the info log when it has
// text.
bool get_shader_error_status(std::uint32_t shader, std::uint32_t status);
bool get_program_error_status(std::uint32_t program, std::uint32_t status);

// The info log of a shader or program, empty when GL wrote none.
std::string shaderInfoLog(std::uint32_t shader);
std::string programInfoLog(std::uint32_t program);

// A GL debug-output callback that logs messages above low severity; nothing registers it.
void OpenGLDebugLog(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length, const GLchar* message,
                    const void* userParam);

}  // namespace vexa

// Logs every pending GL error as "GL_<name> - file:line" and empties the queue; GL errors never
// stop the caller.
void check_gl_errors(const char* file, int line);

#define VX_CHECK_GL_ERRORS() check_gl_errors(__FILE_NAME__, __LINE__)
