#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Declared here only, so that the application can start the library without its headers.
namespace vexa {
enum ApplicationContext : std::int32_t;
struct SVexaContext;
}  // namespace vexa

// Starts the image library once per process and answers a few small questions for the rest of
// the framework. Class methods only.
class VXVexaService {
public:
    static void vexaInit() { vexaInitWithResourcePath(std::nullopt); }
    // Starts the library on the calling thread; failures are logged only.
    static void vexaInitWithResourcePath(const std::optional<std::string>& resourcePath);
    // The context start-up hands to the library, with the log folder made.
    static vexa::SVexaContext vexaContextWithResourcePath(const std::optional<std::string>& resourcePath);
    // The host product, from the application's name.
    static vexa::ApplicationContext applicationContext();

    static float percentsTint(float value, bool forward);
    // The compressed copy of an old uncompressed image file, written beside it; its file name,
    // or empty on failure (the old file stays).
    static std::optional<std::string> compressVexaimagedataAtPath(const std::string& path);
    // "" for an unknown type.
    static std::string effectIdForEffectType(uint64_t effectType);
};

extern const char* const kVXLensCorrectionEffectID;
extern const char* const kVXTextureOverlayEffectID;
extern const char* const kVXRawDevelopCommonEffectID;
extern const char* const kVXDevelopCommonEffectID;
