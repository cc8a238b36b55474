/*
 * Builds GL programs from shader files, keeps them in a registry by name and buffers their uniform
 * values. makeProgram compiles, links and registers; parse_uniforms then fills the program's maps
 * with what the linker kept active. Setters only copy into those buffers and mark them dirty, and
 * apply makes the program current and sends the dirty ones through a setter table indexed by
 * uniform type. That index ties together the size, name and setter tables, so their rows must stay
 * in the same order. reload relinks the same GL object and rebuilds the maps.
 */
#include <vexa/glrenderer/GLProgram.h>

#include <algorithm>
#include <cstring>

#include <vexa/glrenderer/GLDiagnostics.h>
#include <vexa/glrenderer/GLLoader.h>
#include <vexa/utils/Log/Log.h>

namespace vexa {

namespace {

// Rows of the 15-entry type tables: float, int, float vectors 2 to 4, int vectors 5 to 7, bool and
// its vectors 8 to 11, matrices 12 to 14.
constexpr std::int32_t kFloat = 0, kVec2 = 2, kVec3 = 3, kVec4 = 4;
constexpr std::int32_t kFirstMatrix = 12;
constexpr std::int32_t kUniformTypes = 15;

const char* const kUniformTypeNames[kUniformTypes] = {"float", "int  ", "vec2 ", "vec3 ", "vec4 ", "ivec2", "ivec3", "ivec4",
                                                      "bool ", "bvec2", "bvec3", "bvec4", "mat2 ", "mat3 ", "mat4 "};
const char* const kSamplerTypeNames[6] = {"sampler_1d",   "sampler_2d",        "sampler_3d",
                                          "sampler_cube", "sampler_1d_shadow", "sampler_2d_shadow"};

// The table index of a GL uniform type, -1 for types the tables have no row for.
std::int32_t uniformTypeIndex(GLenum type) {
    // Float and int lie outside the run of consecutive GL codes and are mapped by hand. The rest
    // follow by subtraction: GL_FLOAT_VEC2 is 0x8B50 and gives 2, GL_FLOAT_MAT4 is 0x8B5C and
    // gives 14.
    if (type == GL_FLOAT) return 0;
    if (type == GL_INT) return 1;
    if (type >= GL_FLOAT_VEC2 && type <= GL_FLOAT_MAT4) return std::int32_t(type - 0x8B4E);
    return -1;
}

// Meant for indices below kFirstMatrix; those it rejects there are int and bool types, which are
// sent as GLint.
bool isFloatSetter(std::int32_t type) { return type == 0 || (type >= 2 && type <= 4); }

// The loader generation the setter table was filled from. Generations start at 0, so -1 forces a
// fill on the first makeProgram.
int gFilledGeneration = -1;

}  // namespace

// Bytes per element by type index. A bool takes 4 because it is buffered as a GLint, and a mat3
// takes 9 floats, 36 bytes.
const std::int32_t GLProgram::constantSizes[15] = {4, 4, 8, 12, 16, 8, 12, 16, 4, 8, 12, 16, 16, 36, 64};
GLUniformSetter GLProgram::s_uniformFuncs[15] = {};
std::map<std::string, std::shared_ptr<GLProgram>> GLProgram::s_programs;

void init_func_ptrs(GLUniformSetter* table) {
    if (!table) return;
    const auto as = [](auto f) { return reinterpret_cast<GLUniformSetter>(f); };
    // In type index order; the bool rows reuse the integer setters.
    const GLUniformSetter setters[kUniformTypes] = {
        as(gl.Uniform1fv), as(gl.Uniform1iv), as(gl.Uniform2fv), as(gl.Uniform3fv), as(gl.Uniform4fv),
        as(gl.Uniform2iv), as(gl.Uniform3iv), as(gl.Uniform4iv), as(gl.Uniform1iv), as(gl.Uniform2iv),
        as(gl.Uniform3iv), as(gl.Uniform4iv), as(gl.UniformMatrix2fv), as(gl.UniformMatrix3fv), as(gl.UniformMatrix4fv)};
    std::copy(std::begin(setters), std::end(setters), table);
}

void parse_uniforms(std::uint32_t program, std::map<std::string, glsl_uniform>& uniforms,
                    std::map<std::string, glsl_sampler>& samplers) {
    GLint active = 0, longest = 0;
    gl.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &active);
    gl.GetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
    std::vector<char> name(std::size_t(std::max(longest, 0)) + 1, '\0');
    for (GLint i = 0; i < active; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        name[0] = '\0';
        gl.GetActiveUniform(program, GLuint(i), GLsizei(name.size()), &length, &size, &type, name.data());
        name.back() = '\0';
        const GLint location = gl.GetUniformLocation(program, name.data());
        // The six sampler codes are consecutive, so the difference from GL_SAMPLER_1D indexes the
        // name table directly. Samplers go into their own map and get no value buffer, so apply
        // never sends them.
        if (type >= GL_SAMPLER_1D && type <= GL_SAMPLER_2D_SHADOW) {
            glsl_sampler s;
            s.type = std::int32_t(type - GL_SAMPLER_1D);
            s.name = name.data();
            s.location = location;
            LogComment("name: %s type: %s\n", s.name.c_str(), kSamplerTypeNames[s.type]);
            samplers.emplace(s.name, std::move(s));
            continue;
        }
        const std::int32_t index = uniformTypeIndex(type);
        if (index < 0) {
            LogComment("name: %s type: 0x%04X has no setter; skipped\n", name.data(), unsigned(type));
            continue;
        }
        glsl_uniform u;
        u.type = index;
        // Plain float and int count as one element, which matches setFloat passing the address of
        // a single float. Other types keep their array size: a vec3 array of 4 gets 4 * 12 = 48
        // bytes.
        u.count = (type == GL_FLOAT || type == GL_INT) ? 1 : std::max(size, 1);
        u.name = name.data();
        u.location = location;
        u.value.assign(std::size_t(u.count) * std::size_t(GLProgram::constantSizes[index]), 0);
        // Starting dirty makes the first apply send zeros for whatever has not been set, replacing
        // initial values given in the GLSL text.
        u.dirty = true;
        LogComment("name: %s type: %s  num_el: %d\n", u.name.c_str(), kUniformTypeNames[index], u.count);
        uniforms.emplace(u.name, std::move(u));
    }
}

GLProgram::GLProgram(std::uint32_t program, std::shared_ptr<GLShader> vertex, std::shared_ptr<GLShader> fragment)
    : program_(program), vertex_(std::move(vertex)), fragment_(std::move(fragment)) {}

std::shared_ptr<GLProgram> GLProgram::makeProgram(const std::string& name, const std::vector<std::wstring>& vertexFiles,
                                                  const std::vector<std::wstring>& fragmentFiles) {
    // Setter pointers are copies of the gl entries, so they are taken again after each successful
    // loader run.
    if (gFilledGeneration != glLoaderGeneration()) {
        init_func_ptrs(s_uniformFuncs);
        gFilledGeneration = glLoaderGeneration();
    }
    // Checked before any compiling, so a taken name costs no GL work and leaves the registered
    // program untouched.
    if (s_programs.count(name)) {
        LogError("Program with this name (%s) already exists", name.c_str());
        return nullptr;
    }
    auto vertex = GLShader::makeShader(GLShader::Vertex, vertexFiles);
    if (!vertex) return nullptr;
    auto fragment = GLShader::makeShader(GLShader::Fragment, fragmentFiles);
    if (!fragment) return nullptr;

    const GLuint program = gl.CreateProgram();
    for (const GLShader* shader : {vertex.get(), fragment.get()}) {
        gl.AttachShader(program, shader->shader());
        if (gl.GetError() != GL_NO_ERROR) {
            gl.DeleteProgram(program);
            LogError("glAttachShader: error during attaching %s", glPathToUtf8(shader->key()).c_str());
            return nullptr;
        }
    }
    if (const GLenum error = gl.GetError(); error != GL_NO_ERROR)
        LogError("Shader name: %s Error: %s\n", name.c_str(), ogl_get_error_code_str(error));

    gl.LinkProgram(program);
    // An error here is only logged; the link status below decides whether the program is kept.
    if (const GLenum error = gl.GetError(); error != GL_NO_ERROR) {
        LogError("Shader name: %s\n", name.c_str());
        LogError("OpenGL Error: %s\n", ogl_get_error_code_str(error));
    }
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0) {
        const std::string text = programInfoLog(program);
        if (!text.empty()) LogError("CompileShader: %s\n", text.c_str());
        gl.DeleteProgram(program);
        return nullptr;
    }

    auto made = std::make_shared<GLProgram>(program, std::move(vertex), std::move(fragment));
    // A linked program no longer needs its shader objects attached. Detaching them lets reload
    // attach the recompiled ones without leftovers.
    gl.DetachShader(program, made->vertex_->shader());
    gl.DetachShader(program, made->fragment_->shader());
    parse_uniforms(program, made->uniforms_, made->samplers_);
    // The registry shares ownership, so the program stays alive until deleteProgram, even if the
    // caller drops the result.
    s_programs.emplace(name, made);
    return made;
}

void GLProgram::detachAttached() {
    // Only what is attached: detaching anything else is a GL error, and after a successful link
    // both stages are detached already.
    GLuint attached[8] = {};
    GLsizei count = 0;
    gl.GetAttachedShaders(program_, GLsizei(std::size(attached)), &count, attached);
    for (GLsizei i = 0; i < std::clamp<GLsizei>(count, 0, GLsizei(std::size(attached))); ++i)
        gl.DetachShader(program_, attached[i]);
}

void GLProgram::deleteProgram(const std::string& name) {
    const auto it = s_programs.find(name);
    if (it == s_programs.end()) return;
    // Holds a reference across the erase, which may otherwise destroy the object still needed
    // below.
    const std::shared_ptr<GLProgram> program = it->second;
    s_programs.erase(it);
    if (program->program_ == 0) return;
    program->detachAttached();
    gl.DeleteProgram(program->program_);
    // Other holders may still have the object; the zero tells them that the GL program is gone,
    // and getAttribLocation then answers -1.
    program->program_ = 0;
}

std::shared_ptr<GLProgram> GLProgram::find(const std::string& name) {
    const auto it = s_programs.find(name);
    return it == s_programs.end() ? nullptr : it->second;
}

// newline affects only the form of the log line. An unknown name, a different type and a null
// value are all reported as a mismatch and leave the buffer unchanged.
bool GLProgram::setValue(const char* name, std::int32_t type, const void* value, bool newline) {
    const auto it = name ? uniforms_.find(name) : uniforms_.end();
    if (it == uniforms_.end() || it->second.type != type || !value) {
        if (newline)
            LogError("Type mismatch: %s\n", name ? name : "");
        else
            LogError("Type mismatch: %s", name ? name : "");
        return false;
    }
    glsl_uniform& u = it->second;
    // Copies the whole buffer, so value must point to count elements: for a vec4 array of 3, that
    // is 48 bytes.
    std::memcpy(u.value.data(), value, u.value.size());
    u.dirty = true;
    return true;
}

bool GLProgram::setFloat(const std::string& name, float value) { return setValue(name.c_str(), kFloat, &value, true); }
bool GLProgram::setFloat2(const std::string& name, const float* value) { return setValue(name.c_str(), kVec2, value, true); }
bool GLProgram::setFloat3(const std::string& name, const float* value) { return setValue(name.c_str(), kVec3, value, true); }
bool GLProgram::setFloat4(const char* name, const float* value) { return setValue(name, kVec4, value, false); }
bool GLProgram::setFloat4(const std::string& name, const float* value) { return setValue(name.c_str(), kVec4, value, false); }

void GLProgram::apply() {
    // Must come first, because glUniform calls act on the current program.
    gl.UseProgram(program_);
    for (auto& [name, u] : uniforms_) {
        if (!u.dirty) continue;
        const GLUniformSetter setter = s_uniformFuncs[u.type];
        // The vector setters share one signature, differing only in float or int pointer, so two
        // casts cover all twelve non-matrix types.
        if (setter && u.type < kFirstMatrix) {
            if (isFloatSetter(u.type))
                reinterpret_cast<PFNGLUNIFORM1FVPROC>(setter)(u.location, u.count,
                                                              reinterpret_cast<const GLfloat*>(u.value.data()));
            else
                reinterpret_cast<PFNGLUNIFORM1IVPROC>(setter)(u.location, u.count,
                                                              reinterpret_cast<const GLint*>(u.value.data()));
            if (gl.GetError() == GL_INVALID_OPERATION) LogError("Error setting variable\n");
        } else if (setter) {
            // The three matrix setters share this signature too. GL_TRUE asks GL to transpose,
            // since the buffer holds matrices row by row while GL stores them by column.
            reinterpret_cast<PFNGLUNIFORMMATRIX2FVPROC>(setter)(u.location, u.count, GL_TRUE,
                                                                reinterpret_cast<const GLfloat*>(u.value.data()));
        }
        // Cleared whether or not GL accepted the value, so a rejected one is not sent again until
        // it is set anew.
        u.dirty = false;
    }
    VX_CHECK_GL_ERRORS();
}

bool GLProgram::reload() {
    valid_ = false;
    if (!vertex_ || !fragment_) return false;
    // Both stages are reloaded before either result is tested, so a failure in the vertex stage
    // does not hide one in the fragment stage.
    const bool vertexOk = vertex_->reload();
    const bool fragmentOk = fragment_->reload();
    if (!vertexOk || !fragmentOk) return false;
    gl.AttachShader(program_, vertex_->shader());
    gl.AttachShader(program_, fragment_->shader());
    gl.LinkProgram(program_);
    GLint linked = 0;
    gl.GetProgramiv(program_, GL_LINK_STATUS, &linked);
    // Detached either way, so that the next reload attaches only its own objects.
    gl.DetachShader(program_, vertex_->shader());
    gl.DetachShader(program_, fragment_->shader());
    // On failure the uniform and sampler maps keep their earlier entries, while is_valid stays
    // false.
    if (linked == 0) {
        const std::string text = programInfoLog(program_);
        if (!text.empty()) LogError("CompileShader: %s\n", text.c_str());
        return false;
    }
    // Relinking may change locations, and parse_uniforms does not overwrite existing entries, so
    // the maps must be emptied first. Buffered values are lost: callers set them again after a
    // reload.
    uniforms_.clear();
    samplers_.clear();
    parse_uniforms(program_, uniforms_, samplers_);
    valid_ = true;
    return true;
}

std::int64_t GLProgram::getModificationTime() const {
    // The newer of the two stages counts; a missing stage counts as 0.
    return std::max(vertex_ ? vertex_->getModificationTime() : 0, fragment_ ? fragment_->getModificationTime() : 0);
}

std::int32_t GLProgram::getAttribLocation(const char* name) const {
    if (program_ == 0) return -1;
    return gl.GetAttribLocation(program_, name);
}

}  // namespace vexa
