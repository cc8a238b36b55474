#pragma once

#include <type_traits>

#include <GL/glcorearb.h>

namespace vexa {

namespace detail {
// What a GL entry point does before the loader has found it: nothing, answering zero, as
// libglvnd's dispatch does without a current context.
template <typename F>
struct GLNoOp;
template <typename R, typename... A>
struct GLNoOp<R (*)(A...)> {
    static R call(A...) {
        if constexpr (!std::is_void_v<R>) return R{};
    }
};
}  // namespace detail

// The OpenGL entry points the library calls, member `Foo` for `glFoo`.
#define VX_GL_FUNCTIONS(X)                                      \
    X(PFNGLGETERRORPROC, GetError)                              \
    X(PFNGLGETSTRINGPROC, GetString)                            \
    X(PFNGLGETSTRINGIPROC, GetStringi)                          \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                        \
    X(PFNGLENABLEPROC, Enable)                                  \
    X(PFNGLDISABLEPROC, Disable)                                \
    X(PFNGLDEPTHMASKPROC, DepthMask)                            \
    X(PFNGLVIEWPORTPROC, Viewport)                              \
    X(PFNGLCLEARCOLORPROC, ClearColor)                          \
    X(PFNGLCLEARPROC, Clear)                                    \
    X(PFNGLFINISHPROC, Finish)                                  \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                        \
    X(PFNGLREADPIXELSPROC, ReadPixels)                          \
    X(PFNGLCREATESHADERPROC, CreateShader)                      \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                      \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                    \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                        \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)              \
    X(PFNGLDELETESHADERPROC, DeleteShader)                      \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                    \
    X(PFNGLATTACHSHADERPROC, AttachShader)                      \
    X(PFNGLDETACHSHADERPROC, DetachShader)                      \
    X(PFNGLGETATTACHEDSHADERSPROC, GetAttachedShaders)          \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                        \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                      \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)            \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                    \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                          \
    X(PFNGLGETACTIVEUNIFORMPROC, GetActiveUniform)              \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)          \
    X(PFNGLGETUNIFORMFVPROC, GetUniformfv)                      \
    X(PFNGLGETATTRIBLOCATIONPROC, GetAttribLocation)            \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                            \
    X(PFNGLUNIFORM1FVPROC, Uniform1fv)                          \
    X(PFNGLUNIFORM2FVPROC, Uniform2fv)                          \
    X(PFNGLUNIFORM3FVPROC, Uniform3fv)                          \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv)                          \
    X(PFNGLUNIFORM1IVPROC, Uniform1iv)                          \
    X(PFNGLUNIFORM2IVPROC, Uniform2iv)                          \
    X(PFNGLUNIFORM3IVPROC, Uniform3iv)                          \
    X(PFNGLUNIFORM4IVPROC, Uniform4iv)                          \
    X(PFNGLUNIFORMMATRIX2FVPROC, UniformMatrix2fv)              \
    X(PFNGLUNIFORMMATRIX3FVPROC, UniformMatrix3fv)              \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)              \
    X(PFNGLGENTEXTURESPROC, GenTextures)                        \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                  \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                        \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                    \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                    \
    X(PFNGLGETTEXPARAMETERIVPROC, GetTexParameteriv)            \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                          \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                    \
    X(PFNGLGETTEXIMAGEPROC, GetTexImage)                        \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                          \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                    \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                          \
    X(PFNGLBUFFERDATAPROC, BufferData)                          \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                    \
    X(PFNGLGETBUFFERSUBDATAPROC, GetBufferSubData)              \
    X(PFNGLGETBUFFERPARAMETERIVPROC, GetBufferParameteriv)      \
    X(PFNGLMAPBUFFERPROC, MapBuffer)                            \
    X(PFNGLUNMAPBUFFERPROC, UnmapBuffer)                        \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)          \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray) \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray) \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)        \
    X(PFNGLDRAWELEMENTSPROC, DrawElements)                      \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)          \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)      \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)

// The table every GL call of the library goes through. Entries start as harmless no-ops and
// are replaced by glLoaderInit; a test may swap single entries to watch or feed GL.
struct GLFunctions {
#define VX_GL_MEMBER(type, name) type name = &detail::GLNoOp<type>::call;
    VX_GL_FUNCTIONS(VX_GL_MEMBER)
#undef VX_GL_MEMBER
};

extern GLFunctions gl;

// glLoaderInit results.
enum GLLoaderResult : int {
    GLLoaderOk = 0,
    GLLoaderErrorInit = -1,         // an entry point is missing from the GL library
    GLLoaderErrorLibraryOpen = -2,  // no GL library could be opened
    GLLoaderErrorVersion = -3,      // no current context, or one older than OpenGL 3
};

// Opens the vendor-neutral GL library (libglvnd's libOpenGL, else libGL), resolves the
// entries of `gl` and reads the current context's version. Without a current context GL
// calls do nothing, so this answers GLLoaderErrorVersion.
int glLoaderInit();
// Counts the successful glLoaderInit calls, so that copies of entry points can be refreshed.
int glLoaderGeneration();
// Whether the version read by the last successful glLoaderInit is at least major.minor.
bool glLoaderIsSupported(int major, int minor);

}  // namespace vexa
