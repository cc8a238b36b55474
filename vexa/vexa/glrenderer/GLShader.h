#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vexa {

// One compiled shader. Its text comes from the built-in GLSL texts by each path's file name;
// the paths serve as registry key, in messages and for the modification times of a reload.
// Destroying the object never calls GL (the registries are cleared at exit, with or without
// a context); deleteShader deletes the GL object.
class GLShader {
public:
    enum Type : int { Vertex = 0, Fragment = 1, Invalid = 2 };

    GLShader(std::uint32_t glType, std::vector<std::wstring> files, std::wstring key, std::uint32_t shader);

    // A shader object compiled from the texts of the paths' file names, in order, each
    // followed by "#line 1"; 0 when a name has no text or no object could be made. The
    // compile status is the caller's to check.
    static std::uint32_t compile_shader(std::uint32_t glType, const std::vector<std::wstring>& files);
    // Compiles and registers under the joined paths (with "_" appended once when that key is
    // taken; a shader whose key is taken even so is returned unregistered). Null when the
    // compile failed, after logging why.
    static std::shared_ptr<GLShader> makeShader(Type stage, const std::vector<std::wstring>& files);
    // Deletes the shader registered under this shader's key in its stage's registry, if any.
    static void deleteShader(const std::shared_ptr<GLShader>& shader);

    // Recompiles from the file list; on failure the old object stays.
    bool reload();
    // The newest modification time among the paths, whole seconds; 0 for paths that cannot
    // be examined.
    std::int64_t getModificationTime() const;

    std::uint32_t glType() const { return glType_; }
    const std::vector<std::wstring>& files() const { return files_; }
    const std::wstring& key() const { return key_; }
    std::uint32_t shader() const { return shader_; }

    // One registry per stage, vertex first.
    static std::map<std::wstring, std::shared_ptr<GLShader>> s_shaders[2];

private:
    std::uint32_t glType_;
    std::vector<std::wstring> files_;
    std::wstring key_;
    std::uint32_t shader_;
};

std::uint32_t get_gl_shader_type(GLShader::Type type);
GLShader::Type get_shader_type(std::uint32_t glType);

// UTF-8 form of a wide path; characters that have none become '?'. Never throws.
std::string glPathToUtf8(const std::wstring& path);

}  // namespace vexa
