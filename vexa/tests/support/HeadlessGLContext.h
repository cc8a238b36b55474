#pragma once

#include <cstring>
#include <string>

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace vxtest {

// A desktop OpenGL 3.3 core context on EGL's surfaceless platform (Mesa's llvmpipe without a
// GPU), made current on the constructing thread; with `compatibility` a context that also keeps
// the fixed-function calls. Header-only so that a program links EGL only when it makes one.
class HeadlessGLContext {
public:
    explicit HeadlessGLContext(bool compatibility = false) {
        const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (!client || !std::strstr(client, "EGL_MESA_platform_surfaceless")) {
            noDisplay_ = "EGL offers no surfaceless platform";
            return;
        }
        display_ = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, &major, &minor)) {
            noDisplay_ = "no EGL display opens on the surfaceless platform (EGL error " + hex(eglGetError()) + ")";
            display_ = EGL_NO_DISPLAY;
            return;
        }
        if (!eglBindAPI(EGL_OPENGL_API)) {
            error_ = "eglBindAPI(EGL_OPENGL_API) failed: " + hex(eglGetError());
            return;
        }
        const EGLint core[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        const EGLint compat[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
        context_ = eglCreateContext(display_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, compatibility ? compat : core);
        if (context_ == EGL_NO_CONTEXT) {
            error_ = "eglCreateContext failed: " + hex(eglGetError());
            return;
        }
        if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) error_ = "eglMakeCurrent failed";
    }
    ~HeadlessGLContext() {
        if (display_ == EGL_NO_DISPLAY) return;
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    }
    HeadlessGLContext(const HeadlessGLContext&) = delete;
    HeadlessGLContext& operator=(const HeadlessGLContext&) = delete;

    // Why there is no display at all (the one reason to skip), or empty.
    const std::string& noDisplay() const { return noDisplay_; }
    // Why a display opened but gave no current context, or empty.
    const std::string& error() const { return error_; }
    bool current() const { return noDisplay_.empty() && error_.empty(); }

private:
    static std::string hex(EGLint code) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%04X", unsigned(code));
        return text;
    }

    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    std::string noDisplay_;
    std::string error_;
};

}  // namespace vxtest
