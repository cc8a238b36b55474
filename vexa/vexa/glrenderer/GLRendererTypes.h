#pragma once

#include <cstdint>

namespace vexa {

enum class PixelBufferObjectType : std::int32_t { Unpack = 0, Pack = 1, Invalid = 2 };
enum class TextureFilter : std::int32_t { Nearest = 0, Linear = 1, Invalid = 2 };
// Textures hold 8 bits a channel; the data handed in is 32-bit float a channel.
enum class TextureFormat : std::int32_t { RGB = 0, R = 1, Invalid = 2 };
// Position: attribute 0, three floats at byte 0. PositionTexcoord: and attribute 1, two
// floats at byte 12.
enum class RenderVertexLayout : std::int32_t { Position = 0, PositionTexcoord = 1 };

// The GL value of an enumeration; 0xFFFFFFFF, which every GL call rejects, for Invalid and
// anything outside the enumeration.
constexpr std::uint32_t kNoGLValue = 0xFFFFFFFFu;
std::uint32_t get_pbo_gl_type(PixelBufferObjectType type);
std::uint32_t get_texture_filter_gl_type(TextureFilter filter);
std::uint32_t get_texture_gl_format(TextureFormat format);      // internal format
std::uint32_t get_pixel_gl_format(TextureFormat format);        // format of the data
std::uint32_t get_pixel_data_gl_format(TextureFormat format);   // type of the data

// How a draw places the image. Window sizes are framebuffer pixels; image sizes and offsets
// image pixels.
struct GLImageOrientation {
    float rotation = 0;  // degrees; 90, 180 and 270 turn the picture, anything else does not
    bool flipHorizontal = false;
    bool flipVertical = false;
    float zoom = 0;  // 0 fits the image to the window
    float offsetX = 0, offsetY = 0;  // pan, used when zoom is not 0
    bool convertColor = false;       // working space to sRGB while drawing
    bool isMask = false;             // a single-channel mask, drawn as a red overlay
};

}  // namespace vexa
