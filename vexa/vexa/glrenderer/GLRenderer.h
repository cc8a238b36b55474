#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <vexa/glrenderer/GLRendererTypes.h>
#include <vexa/glrenderer/RenderGeometry.h>

namespace vexa {

// Draws images onto the current framebuffer of the calling thread's OpenGL context (3.0 or
// later, compiling GLSL ES 3.00), which the host makes and keeps current. The host owns the
// viewport, the blending state and the textures' lifetime. GL errors are logged, never thrown.
class GLRenderer {
public:
    GLRenderer() {}

    // Opens GL and builds the built-in programs and the unit quad. `path`, when not empty,
    // is the folder the shader files are named in (registry keys and reload times); the
    // texts are always the built-in ones.
    static bool Init(const std::wstring& path);
    static void TearDown();

    // Data is float, three channels for RGB and one for R, tightly packed; null makes
    // storage only. Deleting a texture is the caller's, through GL.
    static std::uint32_t CreateTexture(std::uint32_t width, std::uint32_t height, const float* data,
                                       TextureFormat format, TextureFilter minFilter, TextureFilter magFilter);
    static void UpdateTexture(std::uint32_t texture, TextureFormat format, std::int32_t x, std::int32_t y,
                              std::int32_t width, std::int32_t height, const float* data);
    // The whole image from RGB float pixels at the start of the pixel buffer.
    static void UpdateTexture(std::uint32_t texture, std::int32_t width, std::int32_t height, std::uint32_t pbo);
    static void SetTextureFilter(std::uint32_t texture, TextureFilter minFilter, TextureFilter magFilter);

    static std::uint32_t CreatePixelBufferObject(PixelBufferObjectType type, std::size_t bytes);
    // Re-specifies the storage, then maps and fills it: the GPU may still read the old one.
    static void UpdatePixelBufferObject(std::uint32_t pbo, const void* data, std::size_t bytes);
    // Fills the buffer in place from offset 0.
    static void UpdatePixelBufferObject2(std::uint32_t pbo, const void* data, std::size_t bytes);
    static void DeletePixelBufferObject(std::uint32_t pbo);

    static std::uint32_t CreateVertexBuffer(const void* data, std::size_t bytes);
    static std::uint32_t CreateIndexBuffer(const std::int32_t* indices, std::size_t bytes);
    static void DestroyBuffers(const std::uint32_t* buffers, std::int32_t count);

    static void ApplyVertexLayout(const RenderGeometry& geometry);
    static void ResetVertexLayout();

    // False, drawing nothing, before Init or when a program, sampler or the quad is missing.
    static bool DrawFullscreenTexturedQuad(std::uint32_t texture, float windowWidth, float windowHeight,
                                           float imageWidth, float imageHeight, const GLImageOrientation& orientation);
    // textureA at and right of the split column, textureB left of it.
    static bool DrawCompare(std::uint32_t textureA, std::uint32_t textureB, float split, float windowWidth,
                            float windowHeight, float imageWidth, float imageHeight,
                            const GLImageOrientation& orientation);
};

// (cos a, -sin a; sin a, cos a) for the angle in degrees.
void get_rotation_matrix(float angle, float matrix[2][2]);
// out = matrix × v.
void mul(float out[2], const float v[2], const float matrix[2][2]);

}  // namespace vexa
