/*
 * Draws textures as one quad that the shaders place in the window, and wraps the GL calls that
 * make textures, pixel buffers and vertex buffers. Init has to succeed first: it loads the GL
 * functions, builds the programs in kPrograms and registers the geometry "quad", which the draw
 * methods then find by name. A draw reloads changed shaders, gives the placement values to the
 * program, applies it, binds the textures and ends in drawQuad. The create and update helpers bind
 * an object, work on it and then bind 0. TearDown undoes Init and needs a current context.
 */
#include <vexa/glrenderer/GLRenderer.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <vexa/glrenderer/GLDiagnostics.h>
#include <vexa/glrenderer/GLLoader.h>
#include <vexa/glrenderer/GLProgram.h>
#include <vexa/utils/Log/Log.h>

namespace vexa {

namespace {

// Uses the enumerator's number as the index. Each table holds kNoGLValue at index 2, where Invalid
// lands, and the unsigned cast turns negative values into huge ones that fail the range test. For
// the filter table, Linear (1) gives GL_LINEAR, while 7 or -1 gives 0xFFFFFFFF. Table entries must
// stay in enumerator order.
template <typename E, std::size_t N>
std::uint32_t lookUp(E value, const std::uint32_t (&table)[N]) {
    const auto i = static_cast<std::size_t>(value);
    return i < N ? table[i] : kNoGLValue;
}

}  // namespace

// Unpack buffers feed texture uploads; pack buffers receive pixels that GL writes out.
std::uint32_t get_pbo_gl_type(PixelBufferObjectType type) {
    static const std::uint32_t table[] = {GL_PIXEL_UNPACK_BUFFER, GL_PIXEL_PACK_BUFFER, kNoGLValue};
    return lookUp(type, table);
}
std::uint32_t get_texture_filter_gl_type(TextureFilter filter) {
    static const std::uint32_t table[] = {GL_NEAREST, GL_LINEAR, kNoGLValue};
    return lookUp(filter, table);
}
// These are normalized 8-bit formats, so float data is clamped to 0..1 on upload: 1.5 is stored as
// 1.0.
std::uint32_t get_texture_gl_format(TextureFormat format) {
    static const std::uint32_t table[] = {GL_RGB8, GL_R8, kNoGLValue};
    return lookUp(format, table);
}
std::uint32_t get_pixel_gl_format(TextureFormat format) {
    static const std::uint32_t table[] = {GL_RGB, GL_RED, kNoGLValue};
    return lookUp(format, table);
}
// Both formats take floats, so a caller holding 8-bit pixels has to convert them before an upload.
std::uint32_t get_pixel_data_gl_format(TextureFormat format) {
    static const std::uint32_t table[] = {GL_FLOAT, GL_FLOAT, kNoGLValue};
    return lookUp(format, table);
}

namespace {

// Where the built-in programs' files are named when Init is given no folder.
const std::wstring kFixedShaderFolder = L"c:/rep/vexa/vexa/glrenderer/GLSources/";

// One program: the name it is registered and found under, the fragment file added to the shader
// folder, and the message logged when it can't be built.
struct BuiltInProgram {
    const char* name;
    const wchar_t* fragment;
    const char* failure;
};

// Init and TearDown both walk this table, so a new entry is built and deleted without further
// code. The names must match the strings the draw methods pass to GLProgram::find.
const BuiltInProgram kPrograms[] = {
    {"textured_quad", L"textured_quad.fs", "Failed to load textured_quad shader"},
    {"textured_quad_mask", L"textured_quad_mask.fs", "Failed to load textured_quad_mask shader"},
    {"compare", L"compare.fs", "Failed to load \"compare\" shader"},
};

// x, y, z, u, v; the vertex stage derives the texture coordinate from x and y.
const float kQuadVertices[] = {-1, -1, 0, 0, 1,  //
                               -1, 1,  0, 0, 0,  //
                               1,  1,  0, 1, 0,  //
                               1,  -1, 0, 1, 1};
// Two triangles that share the diagonal from corner 0 (lower left) to corner 2 (upper right).
const std::int32_t kQuadIndices[] = {0, 1, 2, 0, 2, 3};

// Reloads the program when its sources are newer than the stored time, then stores theirs.
void hotReload(GLProgram& program, std::int64_t& stored) {
    // Only a strictly newer time triggers a reload. Sources that can't be examined count as time 0
    // in GLShader, so they cause none.
    const std::int64_t now = program.getModificationTime();
    if (now > stored) {
        program.reload();
        // The time is stored whatever came of the reload, so a source that doesn't compile is
        // tried once per change and not on every draw.
        stored = now;
    }
}

void setCommonUniforms(GLProgram& program, float windowWidth, float windowHeight, float imageWidth,
                       float imageHeight, const GLImageOrientation& o) {
    const float window[2] = {windowWidth, windowHeight};
    const float image[2] = {imageWidth, imageHeight};
    const float offset[2] = {o.offsetX, o.offsetY};
    program.setFloat2("window_size", window);
    program.setFloat2("img_rect_size", image);
    program.setFloat("img_zoom", o.zoom);
    program.setFloat2("img_offset", offset);
}

void setOrientationUniforms(GLProgram& program, const GLImageOrientation& o) {
    // Packed as degrees, horizontal flip, vertical flip and an unused 0: a quarter turn with a
    // horizontal flip is (90, 1, 0, 0).
    const float rotation[4] = {o.rotation, o.flipHorizontal ? 1.0f : 0.0f, o.flipVertical ? 1.0f : 0.0f, 0.0f};
    program.setFloat4("rotation_info", rotation);
    program.setFloat("do_convertion", o.convertColor ? 1.0f : 0.0f);
}

// Uniform1i writes to the program in use, so this has to come after program->apply(). The sampler
// is given the unit number, not the texture name.
void bindSampler(const glsl_sampler& sampler, int unit, std::uint32_t texture) {
    // BindTexture acts on the active unit, so the unit is selected first. It stays selected
    // afterwards.
    gl.ActiveTexture(GL_TEXTURE0 + GLenum(unit));
    VX_CHECK_GL_ERRORS();
    gl.Uniform1i(sampler.location, unit);
    VX_CHECK_GL_ERRORS();
    gl.BindTexture(GL_TEXTURE_2D, texture);
    VX_CHECK_GL_ERRORS();
}

// Expects the program to be applied and its textures bound. The vertex array comes first because
// the attribute settings and the index buffer binding are stored in it.
void drawQuad(const RenderGeometry& quad) {
    gl.BindVertexArray(quad.vertexArray);
    VX_CHECK_GL_ERRORS();
    // VertexAttribPointer records the buffer bound at the time of the call, so the vertex buffer
    // must be bound before the layout is applied.
    gl.BindBuffer(GL_ARRAY_BUFFER, quad.vertexBuffer);
    VX_CHECK_GL_ERRORS();
    GLRenderer::ApplyVertexLayout(quad);
    VX_CHECK_GL_ERRORS();
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, quad.indexBuffer);
    VX_CHECK_GL_ERRORS();
    // Six indices make the two triangles. The null pointer is a byte offset into the bound index
    // buffer, meaning its start.
    gl.DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    VX_CHECK_GL_ERRORS();
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    // Attributes are state of the vertex array: a core context has no default one to reset.
    GLRenderer::ResetVertexLayout();
    // The vertex array is still bound, so this also removes the index buffer from it. That is why
    // each draw binds the index buffer again.
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl.BindVertexArray(0);
    gl.UseProgram(0);
}

// A core profile has no single extension string (asking for it is a GL error); its list is
// read name by name.
std::string extensionList() {
    GLint profile = 0;
    // Below 3.2 profile stays 0, which leads to the single-string branch.
    if (glLoaderIsSupported(3, 2)) gl.GetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);  // profiles came with 3.2
    if ((profile & GL_CONTEXT_CORE_PROFILE_BIT) == 0) {
        const GLubyte* text = gl.GetString(GL_EXTENSIONS);
        return text ? reinterpret_cast<const char*>(text) : "";
    }
    GLint count = 0;
    gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
    std::string list;
    for (GLint i = 0; i < count; ++i)
        if (const GLubyte* name = gl.GetStringi(GL_EXTENSIONS, GLuint(i))) {
            // Names are joined with single spaces, the same shape as the string from the other
            // branch.
            if (!list.empty()) list += ' ';
            list += reinterpret_cast<const char*>(name);
        }
    return list;
}

// The quad should neither be hidden by depth, write depth, nor be culled for its winding. These
// settings are not restored after the draw, so a host that needs them must set them again.
void stateForQuad() {
    gl.Disable(GL_DEPTH_TEST);
    gl.DepthMask(GL_FALSE);
    gl.Disable(GL_CULL_FACE);
}

}  // namespace

// Needs a current context. It stops at the first failure and logs it; the quad is made last, so
// after a failed first Init no draw finds it.
bool GLRenderer::Init(const std::wstring& path) {
    // No member of gl may be called before the loader has filled it in.
    if (const int error = glLoaderInit(); error != 0) {
        LogError("failed to initialize OpenGL, error code: %d\n", error);
        return false;
    }
    if (!glLoaderIsSupported(3, 0)) {
        LogError("OpenGL 3.0 not supported\n");
        return false;
    }
    LogComment("GLRenderer Init:");
    for (const GLenum name : {GL_VERSION, GL_SHADING_LANGUAGE_VERSION, GL_VENDOR, GL_RENDERER}) {
        // GetString gives null for a name the context doesn't accept; such a line is left out of
        // the log.
        if (const GLubyte* text = gl.GetString(name)) LogComment("\t%s", reinterpret_cast<const char*>(text));
        VX_CHECK_GL_ERRORS();
    }
    if (const std::string extensions = extensionList(); !extensions.empty()) LogComment("\t%s", extensions.c_str());
    VX_CHECK_GL_ERRORS();

    // Makes sure a given folder ends in a slash, because file names are simply appended: "shaders"
    // becomes "shaders/", and "shaders/" stays as it is.
    const std::wstring folder = path.empty() ? kFixedShaderFolder : (path.back() == L'/' ? path : path + L"/");
    const std::vector<std::wstring> vertex = {folder + L"textured_quad.vs"};
    for (const BuiltInProgram& p : kPrograms) {
        // Order matters: the shader texts are joined in list order, so what common.fs declares is
        // visible to the program's own file after it.
        const std::vector<std::wstring> fragment = {folder + L"common.fs", folder + p.fragment};
        if (!GLProgram::makeProgram(p.name, vertex, fragment)) {
            LogError("%s", p.failure);
            return false;
        }
    }
    // The stride is 5 floats, or 20 bytes: four vertices take 80 bytes and the six indices 24.
    RenderGeometry::makeRenderGeometry("quad", kQuadVertices, sizeof kQuadVertices, 5 * sizeof(float), kQuadIndices,
                                       sizeof kQuadIndices, RenderVertexLayout::PositionTexcoord);
    return true;
}

// Works by name, and the GL objects go with the registrations, so the context must still be
// current.
void GLRenderer::TearDown() {
    for (const BuiltInProgram& p : kPrograms) GLProgram::deleteProgram(p.name);
    RenderGeometry::destroyGeometries();
}

// The caller owns the returned name. With an Invalid format GL rejects the image call and the
// error is logged, but the name is still returned, without storage.
std::uint32_t GLRenderer::CreateTexture(std::uint32_t width, std::uint32_t height, const float* data,
                                        TextureFormat format, TextureFilter minFilter, TextureFilter magFilter) {
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(get_texture_filter_gl_type(magFilter)));
    // GL's default minifying filter expects mipmaps. Only level 0 is made here, so without this
    // setting the texture would be incomplete and sample as black.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(get_texture_filter_gl_type(minFilter)));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    VX_CHECK_GL_ERRORS();
    // A pixel is 4 or 12 bytes, so rows are multiples of 4 and GL's default unpack alignment adds
    // no padding.
    gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(get_texture_gl_format(format)), GLsizei(width), GLsizei(height), 0,
                  get_pixel_gl_format(format), get_pixel_data_gl_format(format), data);
    VX_CHECK_GL_ERRORS();
    gl.BindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// Replaces a rectangle inside existing storage. The storage keeps its size, and GL rejects a
// rectangle that reaches outside it.
void GLRenderer::UpdateTexture(std::uint32_t texture, TextureFormat format, std::int32_t x, std::int32_t y,
                               std::int32_t width, std::int32_t height, const float* data) {
    gl.BindTexture(GL_TEXTURE_2D, texture);
    VX_CHECK_GL_ERRORS();
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, get_pixel_gl_format(format),
                     get_pixel_data_gl_format(format), data);
    VX_CHECK_GL_ERRORS();
    gl.BindTexture(GL_TEXTURE_2D, 0);
}

void GLRenderer::UpdateTexture(std::uint32_t texture, std::int32_t width, std::int32_t height, std::uint32_t pbo) {
    gl.BindTexture(GL_TEXTURE_2D, texture);
    VX_CHECK_GL_ERRORS();
    gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo);
    VX_CHECK_GL_ERRORS();
    // While an unpack buffer is bound, the last argument is an offset into it, so null means its
    // first byte. The buffer must hold at least width * height * 12 bytes: 640 x 480 needs
    // 3,686,400.
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGB, GL_FLOAT, nullptr);
    VX_CHECK_GL_ERRORS();
    gl.BindTexture(GL_TEXTURE_2D, 0);
    // If the buffer stayed bound, the other overload's data pointer would be taken as an offset
    // into it.
    gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

void GLRenderer::SetTextureFilter(std::uint32_t texture, TextureFilter minFilter, TextureFilter magFilter) {
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(get_texture_filter_gl_type(magFilter)));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(get_texture_filter_gl_type(minFilter)));
    VX_CHECK_GL_ERRORS();
    gl.BindTexture(GL_TEXTURE_2D, 0);
}

// The usage hint follows the direction: the host writes and GL reads for Unpack, the reverse for
// other types. The contents are undefined until the buffer is filled.
std::uint32_t GLRenderer::CreatePixelBufferObject(PixelBufferObjectType type, std::size_t bytes) {
    const GLenum target = get_pbo_gl_type(type);
    GLuint pbo = 0;
    gl.GenBuffers(1, &pbo);
    gl.BindBuffer(target, pbo);
    gl.BufferData(target, GLsizeiptr(bytes), nullptr,
                  type == PixelBufferObjectType::Unpack ? GL_STREAM_DRAW : GL_STREAM_READ);
    VX_CHECK_GL_ERRORS();
    gl.BindBuffer(target, 0);
    return pbo;
}

void GLRenderer::UpdatePixelBufferObject(std::uint32_t pbo, const void* data, std::size_t bytes) {
    gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo);
    VX_CHECK_GL_ERRORS();
    // Passing null detaches the old storage, which the driver keeps until pending reads finish, so
    // the mapping below need not wait for them.
    gl.BufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_DRAW);
    void* mapped = gl.MapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY);
    VX_CHECK_GL_ERRORS();
    // If mapping fails, the copy is skipped and the new storage keeps undefined contents.
    if (mapped) {
        if (data && bytes) std::memcpy(mapped, data, bytes);
        gl.UnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
    }
    VX_CHECK_GL_ERRORS();
    gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

// Keeps the storage, so bytes must not exceed the size the buffer was created with, and the driver
// may have to wait for or copy around pending reads.
void GLRenderer::UpdatePixelBufferObject2(std::uint32_t pbo, const void* data, std::size_t bytes) {
    gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo);
    VX_CHECK_GL_ERRORS();
    gl.BufferSubData(GL_PIXEL_UNPACK_BUFFER, 0, GLsizeiptr(bytes), data);
    VX_CHECK_GL_ERRORS();
    gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

void GLRenderer::DeletePixelBufferObject(std::uint32_t pbo) {
    gl.DeleteBuffers(1, &pbo);
    VX_CHECK_GL_ERRORS();
}

std::uint32_t GLRenderer::CreateVertexBuffer(const void* data, std::size_t bytes) {
    GLuint buffer = 0;
    gl.GenBuffers(1, &buffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), data, GL_STATIC_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    VX_CHECK_GL_ERRORS();
    return buffer;
}

// The index buffer binding belongs to the bound vertex array. Calling this while one is bound
// leaves that array without an index buffer.
std::uint32_t GLRenderer::CreateIndexBuffer(const std::int32_t* indices, std::size_t bytes) {
    GLuint buffer = 0;
    gl.GenBuffers(1, &buffer);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(bytes), indices, GL_STATIC_DRAW);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    VX_CHECK_GL_ERRORS();
    return buffer;
}

// A null array or a count of 0 or less deletes nothing; GL would raise an error for a negative
// count.
void GLRenderer::DestroyBuffers(const std::uint32_t* buffers, std::int32_t count) {
    if (buffers && count > 0) gl.DeleteBuffers(count, buffers);
    VX_CHECK_GL_ERRORS();
}

// Needs the geometry's vertex array and vertex buffer bound. The attribute numbers 0 and 1 must
// match the inputs of the vertex shader.
void GLRenderer::ApplyVertexLayout(const RenderGeometry& geometry) {
    switch (geometry.layout) {
        case RenderVertexLayout::Position:
            gl.EnableVertexAttribArray(0);
            gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, geometry.stride, nullptr);
            break;
        case RenderVertexLayout::PositionTexcoord:
            gl.EnableVertexAttribArray(0);
            gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, geometry.stride, nullptr);
            gl.EnableVertexAttribArray(1);
            // The texture coordinate follows three floats of position, so it starts at byte 12 of
            // each 20-byte quad vertex.
            gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, geometry.stride,
                                   reinterpret_cast<const void*>(3 * sizeof(float)));
            break;
    }
    VX_CHECK_GL_ERRORS();
}

// Turns off both attributes whatever the layout was; disabling one that is already off has no
// effect.
void GLRenderer::ResetVertexLayout() {
    gl.DisableVertexAttribArray(0);
    gl.DisableVertexAttribArray(1);
    VX_CHECK_GL_ERRORS();
}

bool GLRenderer::DrawFullscreenTexturedQuad(std::uint32_t texture, float windowWidth, float windowHeight,
                                            float imageWidth, float imageHeight, const GLImageOrientation& o) {
    VX_CHECK_GL_ERRORS();
    const auto program = GLProgram::find(o.isMask ? "textured_quad_mask" : "textured_quad");
    if (!program) return false;
    static std::int64_t storedTime = program->getModificationTime();
    hotReload(*program, storedTime);
    // Looked up after the reload, because linking a program again can move its uniform locations.
    const auto sampler = program->samplers().find("tex1");
    const auto quad = RenderGeometry::find("quad");
    // Tested before the draw state is touched, so a missing sampler or quad leaves depth and
    // culling settings as they were.
    if (sampler == program->samplers().end() || !quad) return false;
    stateForQuad();

    setCommonUniforms(*program, windowWidth, windowHeight, imageWidth, imageHeight, o);
    setOrientationUniforms(*program, o);
    program->apply();
    bindSampler(sampler->second, 0, texture);
    drawQuad(*quad);
    return true;
}

bool GLRenderer::DrawCompare(std::uint32_t textureA, std::uint32_t textureB, float split, float windowWidth,
                             float windowHeight, float imageWidth, float imageHeight, const GLImageOrientation& o) {
    VX_CHECK_GL_ERRORS();
    const auto program = GLProgram::find("compare");
    if (!program) return false;
    // Initialised once, by the first call that finds the program. The shaders built by Init thus
    // count as current, and later file changes cause reloads.
    static std::int64_t storedTime = program->getModificationTime();
    hotReload(*program, storedTime);
    const auto samplerA = program->samplers().find("texA");
    const auto samplerB = program->samplers().find("texB");
    const auto quad = RenderGeometry::find("quad");
    if (samplerA == program->samplers().end() || samplerB == program->samplers().end() || !quad) return false;
    stateForQuad();

    setCommonUniforms(*program, windowWidth, windowHeight, imageWidth, imageHeight, o);
    program->setFloat("amount", split);
    setOrientationUniforms(*program, o);
    program->apply();
    bindSampler(samplerA->second, 0, textureA);
    // The two textures need different units, since both samplers are read in the same draw.
    bindSampler(samplerB->second, 1, textureB);
    drawQuad(*quad);
    return true;
}

// The factor is pi / 180. For 90 degrees a is about 1.5708, which gives roughly (0, -1; 1, 0).
void get_rotation_matrix(float angle, float matrix[2][2]) {
    const float a = angle * 0.017453292f;
    matrix[0][0] = std::cos(a);
    matrix[0][1] = -std::sin(a);
    matrix[1][0] = std::sin(a);
    matrix[1][1] = std::cos(a);
}

// With the 90 degree matrix, (1, 0) becomes about (0, 1).
void mul(float out[2], const float v[2], const float matrix[2][2]) {
    // Both inputs are read before out is written, so out and v may be the same array.
    const float x = v[0], y = v[1];
    out[0] = matrix[0][0] * x + matrix[0][1] * y;
    out[1] = matrix[1][0] * x + matrix[1][1] * y;
}

}  // namespace vexa
