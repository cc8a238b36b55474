#include <vexa/glrenderer/GLLoader.h>

#include <dlfcn.h>

#include <initializer_list>

namespace vexa {

GLFunctions gl;

namespace {

int gMajor = 0;
int gMinor = 0;
int gGeneration = 0;

void* openLibrary() {
    // libOpenGL dispatches to whichever vendor owns the current context, EGL or GLX; libGL
    // serves where only the legacy library is installed.
    static void* const library = [] {
        void* l = dlopen("libOpenGL.so.0", RTLD_LAZY | RTLD_LOCAL);
        return l ? l : dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL);
    }();
    return library;
}

// Entry points the library does not export come from the window system's own lookup, when
// the process has one loaded.
void* lookUp(void* library, const char* name) {
    if (void* p = dlsym(library, name)) return p;
    using GetProc = void* (*)(const char*);
    for (const char* getter : {"eglGetProcAddress", "glXGetProcAddressARB"})
        if (auto get = reinterpret_cast<GetProc>(dlsym(RTLD_DEFAULT, getter)))
            if (void* p = get(name)) return p;
    return nullptr;
}

}  // namespace

int glLoaderInit() {
    void* library = openLibrary();
    if (!library) return GLLoaderErrorLibraryOpen;
    GLFunctions loaded;
    bool complete = true;
#define VX_GL_LOAD(type, name)                                                   \
    if (void* p = lookUp(library, "gl" #name)) loaded.name = reinterpret_cast<type>(p); \
    else complete = false;
    VX_GL_FUNCTIONS(VX_GL_LOAD)
#undef VX_GL_LOAD
    gl = loaded;
    gMajor = gMinor = 0;
    if (!complete) return GLLoaderErrorInit;
    GLint major = 0, minor = 0;
    gl.GetIntegerv(GL_MAJOR_VERSION, &major);
    gl.GetIntegerv(GL_MINOR_VERSION, &minor);
    if (major < 3) return GLLoaderErrorVersion;
    gMajor = major;
    gMinor = minor;
    ++gGeneration;
    return GLLoaderOk;
}

int glLoaderGeneration() { return gGeneration; }

bool glLoaderIsSupported(int major, int minor) {
    if (major < 3) return false;
    return gMajor == major ? gMinor >= minor : gMajor >= major;
}

}  // namespace vexa
