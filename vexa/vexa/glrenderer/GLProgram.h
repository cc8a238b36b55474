#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <vexa/glrenderer/GLShader.h>

namespace vexa {

// An active uniform with its value buffered on the CPU side; sent by apply when dirty.
struct glsl_uniform {
    std::int32_t type = 0;   // index into GLProgram::constantSizes and s_uniformFuncs
    std::int32_t count = 0;  // elements
    std::string name;
    std::int32_t location = -1;
    std::vector<std::uint8_t> value;  // count elements, matrices row by row
    bool dirty = true;
};

struct glsl_sampler {
    std::int32_t type = 0;  // GL sampler type minus GL_SAMPLER_1D
    std::string name;
    std::int32_t location = -1;
};

// A uniform setter of the table: glUniform{1,2,3,4}{f,i}v or glUniformMatrix{2,3,4}fv,
// called through the type its index names.
using GLUniformSetter = void (*)();

// Fills a table of 15 setters, by uniform type index, from the current GL entry points.
void init_func_ptrs(GLUniformSetter* table);

// One linked program with its active uniforms and samplers. Destroying it never calls GL;
// deleteProgram deletes the GL object.
class GLProgram {
public:
    GLProgram(std::uint32_t program, std::shared_ptr<GLShader> vertex, std::shared_ptr<GLShader> fragment);

    // Builds, links and registers the program under the name. Null, after logging why, when
    // the name is taken or a stage fails to compile, attach or link.
    static std::shared_ptr<GLProgram> makeProgram(const std::string& name, const std::vector<std::wstring>& vertexFiles,
                                                  const std::vector<std::wstring>& fragmentFiles);
    static void deleteProgram(const std::string& name);
    // The registered program of that name, or null.
    static std::shared_ptr<GLProgram> find(const std::string& name);

    // Buffer a value when the program has a uniform of that name and type (float, vec2, vec3,
    // vec4); false after logging "Type mismatch" otherwise. The arrays hold one value per
    // element of the uniform.
    bool setFloat(const std::string& name, float value);
    bool setFloat2(const std::string& name, const float* value);
    bool setFloat3(const std::string& name, const float* value);
    bool setFloat4(const char* name, const float* value);
    bool setFloat4(const std::string& name, const float* value);
    // Makes the program current and sends the uniforms set since the last apply.
    void apply();

    // Recompiles both stages and relinks; invalid until that succeeds.
    bool reload();
    std::int64_t getModificationTime() const;
    std::int32_t getAttribLocation(const char* name) const;
    bool is_valid() const { return valid_; }

    std::uint32_t program() const { return program_; }
    const std::map<std::string, glsl_uniform>& uniforms() const { return uniforms_; }
    const std::map<std::string, glsl_sampler>& samplers() const { return samplers_; }
    const std::shared_ptr<GLShader>& vertexShader() const { return vertex_; }
    const std::shared_ptr<GLShader>& fragmentShader() const { return fragment_; }

    static const std::int32_t constantSizes[15];
    static GLUniformSetter s_uniformFuncs[15];
    static std::map<std::string, std::shared_ptr<GLProgram>> s_programs;

private:
    bool setValue(const char* name, std::int32_t type, const void* value, bool newline);
    void detachAttached();

    std::map<std::string, glsl_uniform> uniforms_;
    std::map<std::string, glsl_sampler> samplers_;
    bool valid_ = true;
    std::uint32_t program_;
    std::shared_ptr<GLShader> vertex_;
    std::shared_ptr<GLShader> fragment_;
};

// Reads the program's active uniforms into the maps; types outside the tables are skipped
// with a log line.
void parse_uniforms(std::uint32_t program, std::map<std::string, glsl_uniform>& uniforms,
                    std::map<std::string, glsl_sampler>& samplers);

}  // namespace vexa
