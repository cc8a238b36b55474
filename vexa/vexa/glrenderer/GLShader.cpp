/*
 * Compiles GLSL texts found by file name and keeps the resulting shaders in one registry per
 * stage. makeShader compiles, checks and registers; deleteShader finds the entry by its key and
 * deletes the GL object; reload swaps in a new object when the sources compile. All three call GL
 * and need a current context, and the registries are used without a lock.
 */
#include <vexa/glrenderer/GLShader.h>

#include <sys/stat.h>

#include <algorithm>

#include <vexa/glrenderer/EmbeddedGLShaders.h>
#include <vexa/glrenderer/GLDiagnostics.h>
#include <vexa/glrenderer/GLLoader.h>
#include <vexa/utils/Files/FileUtils.h>
#include <vexa/utils/Log/Log.h>

namespace vexa {

// Indexed by Type, so Invalid (2) would be out of range; the methods reject it before indexing.
std::map<std::wstring, std::shared_ptr<GLShader>> GLShader::s_shaders[2];

std::string glPathToUtf8(const std::wstring& path) {
    try {
        return narrowPath(path);
    } catch (...) {
        std::string out;
        // Works per wchar_t, so "é.fs" becomes "?.fs". The test for above 0 matters where wchar_t
        // is signed.
        for (const wchar_t c : path) out += (c > 0 && c < 0x80) ? char(c) : '?';
        return out;
    }
}

std::uint32_t get_gl_shader_type(GLShader::Type type) {
    switch (type) {
        case GLShader::Vertex: return GL_VERTEX_SHADER;
        case GLShader::Fragment: return GL_FRAGMENT_SHADER;
        default: return 0;
    }
}

GLShader::Type get_shader_type(std::uint32_t glType) {
    switch (glType) {
        case GL_VERTEX_SHADER: return GLShader::Vertex;
        case GL_FRAGMENT_SHADER: return GLShader::Fragment;
        default: return GLShader::Invalid;
    }
}

GLShader::GLShader(std::uint32_t glType, std::vector<std::wstring> files, std::wstring key, std::uint32_t shader)
    : glType_(glType), files_(std::move(files)), key_(std::move(key)), shader_(shader) {}

// Looks up only the part after the last slash: "shaders/common.fs" uses the text named
// "common.fs". A path without a slash is used whole.
std::uint32_t GLShader::compile_shader(std::uint32_t glType, const std::vector<std::wstring>& files) {
    static const char kLineReset[] = "#line 1\n";
    std::vector<const GLchar*> sources;
    std::vector<GLint> lengths;
    for (const std::wstring& path : files) {
        const std::size_t slash = path.find_last_of(L'/');
        const std::string name = glPathToUtf8(slash == std::wstring::npos ? path : path.substr(slash + 1));
        unsigned long length = 0;
        const char* text = find_embedded_GLShaders(name.c_str(), &length);
        if (!text) return 0;
        sources.push_back(text);
        lengths.push_back(GLint(length));
        // Restarts line numbers for the next text, so compile messages count within one file. It
        // follows each text and doesn't precede the first, where #version has to come before other
        // directives. A text must end in a newline, or the directive would land on its last line.
        sources.push_back(kLineReset);
        // Leaves out the terminating zero, which would otherwise become part of the source.
        lengths.push_back(GLint(sizeof kLineReset - 1));
    }
    const GLuint shader = gl.CreateShader(glType);
    if (shader == 0) return 0;
    gl.ShaderSource(shader, GLsizei(sources.size()), sources.data(), lengths.data());
    gl.CompileShader(shader);
    // Only logs. The object is returned even so, and the caller's status test decides its fate.
    if (const GLenum error = gl.GetError(); error != GL_NO_ERROR) {
        LogError("Shader filename: %s\n", files.empty() ? "" : glPathToUtf8(files.back()).c_str());
        LogError("OpenGL Error: %s\n", ogl_get_error_code_str(error));
    }
    return shader;
}

namespace {

// The paths run together without a separator, in order, so the same files in another order make a
// different key.
std::wstring joined(const std::vector<std::wstring>& files) {
    std::wstring key;
    for (const std::wstring& f : files) key += f;
    return key;
}

// Compiles and checks; the object on success, 0 after logging on failure.
GLuint compileChecked(std::uint32_t glType, const std::vector<std::wstring>& files) {
    const GLuint shader = GLShader::compile_shader(glType, files);
    GLint status = 0;
    if (shader != 0) gl.GetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (shader != 0 && status != 0) return shader;
    if (shader != 0) {
        const std::string text = shaderInfoLog(shader);
        if (!text.empty()) LogError("CompileShader: %s", text.c_str());
    }
    LogError("Shader filename: %s\n", files.empty() ? "" : glPathToUtf8(files.back()).c_str());
    if (shader != 0) gl.DeleteShader(shader);
    return 0;
}

}  // namespace

// The stage is checked first because it indexes the registry array. With key "a.vs" taken, the
// second shader gets "a.vs_"; a third gets the same key and stays unregistered.
std::shared_ptr<GLShader> GLShader::makeShader(Type stage, const std::vector<std::wstring>& files) {
    if (stage != Vertex && stage != Fragment) return nullptr;
    auto& registry = s_shaders[stage];
    std::wstring key = joined(files);
    if (registry.count(key)) key += L"_";
    const GLuint object = compileChecked(get_gl_shader_type(stage), files);
    if (object == 0) return nullptr;
    auto shader = std::make_shared<GLShader>(get_gl_shader_type(stage), files, key, object);
    registry.emplace(key, shader);  // a taken key leaves this one unregistered
    return shader;
}

void GLShader::deleteShader(const std::shared_ptr<GLShader>& shader) {
    if (!shader) return;
    const Type stage = get_shader_type(shader->glType_);
    if (stage == Invalid) return;
    auto& registry = s_shaders[stage];
    const auto it = registry.find(shader->key_);
    if (it == registry.end()) return;
    if (it->second->shader_ != 0) gl.DeleteShader(it->second->shader_);
    // Other holders of the shared pointer then see 0 and not the name of a deleted object.
    it->second->shader_ = 0;
    registry.erase(it);
}

// The old object is deleted only once the new one has compiled. A success changes shader(), so a
// program using it must attach the new object and link again.
bool GLShader::reload() {
    const GLuint object = compile_shader(glType_, files_);
    GLint status = 0;
    if (object != 0) gl.GetShaderiv(object, GL_COMPILE_STATUS, &status);
    if (object != 0 && status != 0) {
        if (shader_ != 0) gl.DeleteShader(shader_);
        shader_ = object;
        return true;
    }
    if (object != 0) {
        const std::string text = shaderInfoLog(object);
        if (!text.empty()) LogError("CompileShader: %s", text.c_str());
        gl.DeleteShader(object);
    }
    return false;
}

// Paths that stat can't read are passed over. Times are whole seconds, so two saves within one
// second look the same.
std::int64_t GLShader::getModificationTime() const {
    std::int64_t newest = 0;
    for (const std::wstring& path : files_) {
        struct stat st {};
        if (::stat(glPathToUtf8(path).c_str(), &st) == 0) newest = std::max<std::int64_t>(newest, st.st_mtime);
    }
    return newest;
}

}  // namespace vexa
