/*
 * Checks the naming of GL codes, the draining of pending errors, the debug callback and the shader
 * and program status checks, all without a real context. Fake entry points go into the vexa::gl
 * table and answer from file-scope variables that each test sets beforehand. GLTableGuard puts the
 * table back at the end of a test, and LogCapture collects the text, with each take() expected to
 * deliver only what was logged since the one before.
 */
#include <cstring>
#include <deque>

#include <vexa/glrenderer/GLDiagnostics.h>

#include "GLTestSupport.h"

using gltest::has;
using gltest::LogCapture;

TEST(GLDiagnostics, NamesOfCodesAndDebugEnumerations) {
    struct Case {
        const char* (*lookUp)(std::uint32_t);
        std::uint32_t value;
        const char* name;
    };
    // Pairs a lookup function with a code, since the same number can mean different things: 0x824C
    // is an error type, but lies one past the last source, 0x824B, and is undefined there. Other
    // rows also step just outside a range (0x0507, 0x8252, 0x9149), where a lookup by index
    // without a bound check would read past its table.
    const Case cases[] = {
        {vexa::ogl_get_error_code_str, 0, "GL_NO_ERROR"},
        {vexa::ogl_get_error_code_str, 0x0500, "GL_INVALID_ENUM"},
        {vexa::ogl_get_error_code_str, 0x0502, "GL_INVALID_OPERATION"},
        {vexa::ogl_get_error_code_str, 0x0506, "GL_INVALID_FRAMEBUFFER_OPERATION"},
        {vexa::ogl_get_error_code_str, 0x0507, "unknown error code"},
        {vexa::getStringForSource, 0x8246, "DEBUG_SOURCE_API"},
        {vexa::getStringForSource, 0x824B, "DEBUG_SOURCE_OTHER"},
        {vexa::getStringForSource, 0x824C, "(undefined)"},
        {vexa::getStringForType, 0x824C, "DEBUG_TYPE_ERROR"},
        {vexa::getStringForType, 0x8251, "DEBUG_TYPE_OTHER"},
        {vexa::getStringForType, 0x8252, "(undefined)"},
        {vexa::getStringForType, 0x826A, "DEBUG_TYPE_POP_GROUP"},
        {vexa::getStringForSeverity, 0x9146, "DEBUG_SEVERITY_HIGH"},
        {vexa::getStringForSeverity, 0x826B, "DEBUG_SEVERITY_NOTIFICATION"},
        {vexa::getStringForSeverity, 0x9149, "(undefined)"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.lookUp(c.value), c.name) << std::hex << c.value;
}

namespace {
std::deque<GLenum> gPending;
int gErrorReads = 0;
// Hands out one error per call, oldest first, as a drain loop expects; an empty queue answers
// GL_NO_ERROR, which is what ends such a loop. The counter also includes that last, empty read.
GLenum fakeGetError() {
    ++gErrorReads;
    if (gPending.empty()) return GL_NO_ERROR;
    const GLenum e = gPending.front();
    gPending.pop_front();
    return e;
}
}  // namespace

TEST(GLDiagnostics, DrainLogsEveryPendingErrorInOrderAndEmptiesTheQueue) {
    gltest::GLTableGuard guard;
    vexa::gl.GetError = fakeGetError;
    LogCapture log;

    gPending = {GL_INVALID_ENUM, GL_INVALID_VALUE};
    check_gl_errors("Renderer.cpp", 42);
    const std::string text = log.take();
    // The doubled prefix is intended here: the log line adds "GL_" before a name that already
    // starts with it.
    const auto first = text.find("GL_GL_INVALID_ENUM - Renderer.cpp:42");
    const auto second = text.find("GL_GL_INVALID_VALUE - Renderer.cpp:42");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_LT(first, second);
    EXPECT_TRUE(gPending.empty());

    // Drops the reads made by the first drain, so that the next check sees only its own.
    gErrorReads = 0;
    check_gl_errors("Renderer.cpp", 43);
    // One read is enough to learn that the queue is empty; a second would mean the loop goes on
    // after GL_NO_ERROR.
    EXPECT_EQ(gErrorReads, 1);
    EXPECT_FALSE(has(log.take(), "GL_")) << "nothing pending, nothing logged";
}

TEST(GLDiagnostics, DebugCallbackDropsLowSeverityAndNamesTheRest) {
    LogCapture log;
    vexa::OpenGLDebugLog(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_OTHER, 1, GL_DEBUG_SEVERITY_LOW, 3, "low", nullptr);
    vexa::OpenGLDebugLog(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_OTHER, 2, GL_DEBUG_SEVERITY_NOTIFICATION, 4, "note", nullptr);
    EXPECT_EQ(log.take(), "");

    // The source is deliberately a code that is valid only as a type. An unknown source must not
    // suppress a severe message, merely show as "(undefined)".
    vexa::OpenGLDebugLog(0x824C, GL_DEBUG_TYPE_ERROR, 7, GL_DEBUG_SEVERITY_HIGH, 4, "boom", nullptr);
    const std::string text = log.take();
    EXPECT_TRUE(has(text, "[Error] Type: DEBUG_TYPE_ERROR; Source: (undefined); ID: 7; Severity : DEBUG_SEVERITY_HIGH\n"))
        << text;
    EXPECT_TRUE(has(text, "[Error] Message : boom\n")) << text;
}

namespace {
GLint gStatus = 0;
std::string gInfoLog;
void fakeGetiv(GLuint, GLenum pname, GLint* value) {
    if (pname == GL_COMPILE_STATUS || pname == GL_LINK_STATUS) *value = gStatus;
    // GL reports the length including the terminating null: "ignored" has 7 characters and gives
    // 8. No log at all gives 0.
    if (pname == GL_INFO_LOG_LENGTH) *value = gInfoLog.empty() ? 0 : GLint(gInfoLog.size() + 1);
}
void fakeInfoLog(GLuint, GLsizei size, GLsizei* written, GLchar* text) {
    // Keeps one place for the terminator, so a buffer of 4 receives 3 characters and a null. A
    // size of 0 writes no text, and the count in written leaves the terminator out.
    const GLsizei n = std::min<GLsizei>(GLsizei(gInfoLog.size()), size > 0 ? size - 1 : 0);
    if (size > 0) {
        std::memcpy(text, gInfoLog.data(), std::size_t(n));
        text[n] = '\0';
    }
    if (written) *written = n;
}
}  // namespace

TEST(GLDiagnostics, StatusChecksLogTheInfoLogOnlyWhenItHasText) {
    gltest::GLTableGuard guard;
    vexa::gl.GetShaderiv = fakeGetiv;
    vexa::gl.GetProgramiv = fakeGetiv;
    vexa::gl.GetShaderInfoLog = fakeInfoLog;
    vexa::gl.GetProgramInfoLog = fakeInfoLog;
    LogCapture log;

    gStatus = 1;
    gInfoLog = "ignored";
    // True stands for an error, so a good status answers false; the text waiting in gInfoLog must
    // then stay out of the log.
    EXPECT_FALSE(vexa::get_shader_error_status(5, GL_COMPILE_STATUS));
    EXPECT_FALSE(vexa::get_program_error_status(6, GL_LINK_STATUS));
    EXPECT_EQ(log.take(), "");

    gStatus = 0;
    gInfoLog.clear();
    EXPECT_TRUE(vexa::get_shader_error_status(5, GL_COMPILE_STATUS));
    EXPECT_FALSE(has(log.take(), "CompileShader")) << "an empty info log is no line";

    gInfoLog = "0:3(1): error: syntax error";
    EXPECT_TRUE(vexa::get_shader_error_status(5, GL_COMPILE_STATUS));
    EXPECT_TRUE(vexa::get_program_error_status(6, GL_LINK_STATUS));
    const std::string text = log.take();
    // The stream ends every line; the program's own text ends in one more newline.
    EXPECT_EQ(gltest::count(text, "[Error] CompileShader: 0:3(1): error: syntax error\n"), 2) << text;
    EXPECT_EQ(gltest::count(text, "[Error] CompileShader: 0:3(1): error: syntax error\n\n"), 1) << text;
}

// A plain TEST, not the GLTest fixture, so nothing here makes a context current. The table entries
// are called even after the failed initialisation and must therefore hold callable functions that
// give neutral answers.
TEST(GLLoader, WithoutACurrentContextInitAnswersTheVersionErrorAndCallsAreHarmless) {
    EXPECT_EQ(vexa::glLoaderInit(), vexa::GLLoaderErrorVersion);
    EXPECT_FALSE(vexa::glLoaderIsSupported(3, 0));
    EXPECT_EQ(vexa::gl.GetString(GL_VERSION), nullptr);
    EXPECT_EQ(vexa::gl.GetError(), GLenum(GL_NO_ERROR));
}

