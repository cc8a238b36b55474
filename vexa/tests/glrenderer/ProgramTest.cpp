/*
 * Checks how shaders and programs are built from embedded texts, registered, inspected for
 * uniforms and samplers, updated, reloaded and deleted. Tests on ProgramTest run in a real
 * headless context, whose fixture empties the static registries afterwards, so the program name
 * "image" can be used again and again. The remaining tests need no context: they call plain
 * lookups or put fakes into the GL table. Fakes and recorders leave their findings in file-scope
 * variables such as gSent and gCreated, which a test clears right before the step it measures.
 */
#include <cstring>
#include <vector>

#include <vexa/glrenderer/EmbeddedGLShaders.h>
#include <vexa/glrenderer/GLDiagnostics.h>

#include "GLTestSupport.h"

using gltest::has;
using gltest::LogCapture;
using vexa::GLProgram;
using vexa::GLShader;

namespace {

// No such directory has to exist: the programs build from embedded texts, which are known by bare
// file name, so only the last part of each path matters.
const std::wstring kDir = L"/nowhere/GLSources/";
const std::vector<std::wstring> kVertex = {kDir + L"textured_quad.vs"};
// Both files of a list together make up one fragment shader, not two.
const std::vector<std::wstring> kImage = {kDir + L"common.fs", kDir + L"textured_quad.fs"};
const std::vector<std::wstring> kMask = {kDir + L"common.fs", kDir + L"textured_quad_mask.fs"};

class ProgramTest : public gltest::GLTest {};

}  // namespace

TEST(EmbeddedGLShaders, SixTextsByExactName) {
    for (const char* name : {"textured_quad.vs", "common.vs", "common.fs", "textured_quad.fs", "textured_quad_mask.fs",
                             "compare.fs"}) {
        // Starts at a value that is neither 0 nor likely to be a real length, so the checks show
        // that the lookup wrote it, on a miss as well as on a hit.
        unsigned long length = 7;
        const char* text = find_embedded_GLShaders(name, &length);
        ASSERT_NE(text, nullptr) << name;
        EXPECT_GT(length, 0ul) << name;
        EXPECT_EQ(std::strlen(text), length) << name << ": the text ends where its length says";
    }
    unsigned long length = 7;
    // The name must match in case, and a miss must also set the length to 0 so that no caller goes
    // on with a stale one.
    EXPECT_EQ(find_embedded_GLShaders("Textured_quad.vs", &length), nullptr);
    EXPECT_EQ(length, 0ul);
    // The lookup takes bare names only; removing the directory is up to its caller.
    EXPECT_EQ(find_embedded_GLShaders("GLSources/common.fs", &length), nullptr);
}

TEST_F(ProgramTest, LoaderAnswersTheContextsVersion) {
    EXPECT_TRUE(vexa::glLoaderIsSupported(3, 0));
    EXPECT_TRUE(vexa::glLoaderIsSupported(3, 3));
    EXPECT_FALSE(vexa::glLoaderIsSupported(9, 0));
    // An older version than the context's is not enough for a yes: 2.1 lies below the range the
    // loader answers for, while 9.0 lies above what the context offers.
    EXPECT_FALSE(vexa::glLoaderIsSupported(2, 1));
}

TEST_F(ProgramTest, SecondProgramOfANameIsRefusedAndTheFirstStays) {
    LogCapture log;
    const auto first = GLProgram::makeProgram("image", kVertex, kImage);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->is_valid());
    // The fragment list differs from the first one, so the refusal rests on the name alone.
    EXPECT_EQ(GLProgram::makeProgram("image", kVertex, kMask), nullptr);
    EXPECT_TRUE(has(log.take(), "[Error] Program with this name (image) already exists\n"));
    // The failed attempt must leave the registry entry untouched, down to the same object.
    EXPECT_EQ(GLProgram::find("image"), first);
    EXPECT_TRUE(first->is_valid());
    EXPECT_EQ(first->samplers().count("tex1"), 1u);
}

TEST_F(ProgramTest, AFileWithoutBuiltInTextFailsShaderAndProgram) {
    LogCapture log;
    // The failure shows at each level in its own form: 0 for the GL object, null for the shader
    // and null for the program.
    EXPECT_EQ(GLShader::compile_shader(GL_VERTEX_SHADER, {L"/a/missing.vs"}), 0u);
    EXPECT_EQ(GLShader::makeShader(GLShader::Vertex, {L"/a/missing.vs"}), nullptr);
    EXPECT_EQ(GLProgram::makeProgram("broken", {L"/a/missing.vs"}, kImage), nullptr);
    // The vertex stage comes first and fails, so not even the valid fragment list has left a
    // shader behind.
    EXPECT_TRUE(GLShader::s_shaders[GLShader::Vertex].empty());
    EXPECT_TRUE(GLShader::s_shaders[GLShader::Fragment].empty());

    // A missing fragment text: the vertex shader made first stays registered.
    EXPECT_EQ(GLProgram::makeProgram("broken", kVertex, {kDir + L"common.fs", L"/a/missing.fs"}), nullptr);
    EXPECT_EQ(GLShader::s_shaders[GLShader::Vertex].size(), 1u);
    EXPECT_TRUE(GLShader::s_shaders[GLShader::Fragment].empty());
    EXPECT_EQ(GLProgram::find("broken"), nullptr);
    EXPECT_TRUE(has(log.take(), "Shader filename: /a/missing.fs\n"));
}

TEST_F(ProgramTest, OneVertexListInThreeProgramsGivesKeyKeyUnderscoreAndUnregistered) {
    const auto a = GLProgram::makeProgram("a", kVertex, kImage);
    const auto b = GLProgram::makeProgram("b", kVertex, kImage);
    const auto c = GLProgram::makeProgram("c", kVertex, kImage);
    ASSERT_TRUE(a && b && c);
    const std::wstring key = kVertex[0];
    EXPECT_EQ(a->vertexShader()->key(), key);
    EXPECT_EQ(b->vertexShader()->key(), key + L"_");
    // The underscore is added only once, so the third shader arrives at a key that the second
    // already holds. It serves its own program but is not registered, which keeps the registry at
    // two entries.
    EXPECT_EQ(c->vertexShader()->key(), key + L"_");
    const auto& registry = GLShader::s_shaders[GLShader::Vertex];
    ASSERT_EQ(registry.size(), 2u);
    EXPECT_EQ(registry.at(key), a->vertexShader());
    // Looking up the suffixed key therefore yields b's shader, never c's, although c's reports the
    // same key.
    EXPECT_EQ(registry.at(key + L"_"), b->vertexShader());
    // No sharing takes place in spite of the equal source: each program owns a separately compiled
    // GL object.
    EXPECT_NE(c->vertexShader()->shader(), b->vertexShader()->shader());
    EXPECT_NE(c->vertexShader()->shader(), a->vertexShader()->shader());
}

TEST_F(ProgramTest, UniformTablesHoldWhatTheStagesRead) {
    const auto image = GLProgram::makeProgram("image", kVertex, kImage);
    const auto mask = GLProgram::makeProgram("mask", kVertex, kMask);
    ASSERT_TRUE(image && mask);
    for (const char* name : {"window_size", "img_rect_size", "img_zoom", "img_offset", "rotation_info", "do_convertion"})
        EXPECT_EQ(image->uniforms().count(name), 1u) << name;
    // For these float vectors the type equals the number of components, 2 and 4. The value is kept
    // as raw bytes, so the single float img_zoom takes 4.
    EXPECT_EQ(image->uniforms().at("window_size").type, 2);
    EXPECT_EQ(image->uniforms().at("rotation_info").type, 4);
    EXPECT_EQ(image->uniforms().at("img_zoom").value.size(), 4u);
    // A GL linker may drop what a stage declares but does not use, and such a uniform can't be
    // found by name. Code that sets do_convertion must expect a refusal from the mask program.
    EXPECT_EQ(mask->uniforms().count("do_convertion"), 0u) << "declared, never read";
    EXPECT_EQ(mask->samplers().at("tex1").type, 1);
    EXPECT_EQ(image->getAttribLocation("pos"), 0);
    EXPECT_EQ(image->getAttribLocation("texcoord"), -1) << "never read";
}

TEST_F(ProgramTest, SettersRefuseOtherTypesAndMissingNames) {
    const auto p = GLProgram::makeProgram("image", kVertex, kImage);
    ASSERT_TRUE(p);
    LogCapture log;
    // A copy, not a reference, so the later comparison can reveal a refused setter that wrote
    // anyway.
    const std::vector<std::uint8_t> before = p->uniforms().at("window_size").value;
    EXPECT_FALSE(p->setFloat("window_size", 3.0f));
    // An unknown name is reported with the same message as a wrong type, so the log alone doesn't
    // tell the two apart.
    EXPECT_FALSE(p->setFloat("missing", 3.0f));
    const float four[4] = {1, 2, 3, 4};
    // window_size holds two floats, or 8 bytes; accepting four would put 16 bytes into it.
    EXPECT_FALSE(p->setFloat4("window_size", four));
    EXPECT_FALSE(p->setFloat3(std::string("img_zoom"), four));
    const std::string text = log.take();
    EXPECT_TRUE(has(text, "[Error] Type mismatch: window_size\n\n")) << text;
    EXPECT_TRUE(has(text, "[Error] Type mismatch: missing\n\n")) << text;
    // The "<" is the start of the next log line. Finding it right after a single newline sets this
    // message apart from setFloat's, which ends in two.
    EXPECT_TRUE(has(text, "[Error] Type mismatch: window_size\n<")) << "setFloat4's line has no newline of its own";
    EXPECT_EQ(p->uniforms().at("window_size").value, before);

    // Takes just the first two of the four floats, which the stored 1 and 2 confirm below.
    EXPECT_TRUE(p->setFloat2("window_size", four));
    EXPECT_TRUE(p->setFloat4(std::string("rotation_info"), four));
    float stored[2];
    // The table stores bytes, so copying them into floats avoids reading the buffer through a
    // pointer of another type.
    std::memcpy(stored, p->uniforms().at("window_size").value.data(), sizeof stored);
    EXPECT_EQ(stored[0], 1.0f);
    EXPECT_EQ(stored[1], 2.0f);
}

namespace {
// One record per uniform call. first carries a value only for float setters; the int and matrix
// recorders leave it 0, so checks on it make sense for float uniforms alone.
struct SentValue {
    GLint location;
    GLsizei count;
    float first;
};
std::vector<SentValue> gSent;
void recordFloats(GLint location, GLsizei count, const GLfloat* value) { gSent.push_back({location, count, value[0]}); }
void recordInts(GLint location, GLsizei count, const GLint*) { gSent.push_back({location, count, 0}); }
void recordMatrix(GLint location, GLsizei count, GLboolean, const GLfloat*) { gSent.push_back({location, count, 0}); }
}  // namespace

TEST_F(ProgramTest, ApplySendsEachChangedUniformOnceWithItsLastValue) {
    const auto p = GLProgram::makeProgram("image", kVertex, kImage);
    ASSERT_TRUE(p);
    gltest::GLTableGuard guard;
    // The slot number decides with which arguments a setter is called: slots from 12 on take a
    // matrix with its transpose flag, slots 0 and 2 to 4 take floats, the rest take ints. A
    // recorder placed in the wrong group would be called through a signature it doesn't have, so
    // keep this in step with the order of the table.
    for (int i = 0; i < 15; ++i)
        GLProgram::s_uniformFuncs[i] = i >= 12                                ? reinterpret_cast<vexa::GLUniformSetter>(&recordMatrix)
                                       : (i == 0 || (i >= 2 && i <= 4)) ? reinterpret_cast<vexa::GLUniformSetter>(&recordFloats)
                                                                         : reinterpret_cast<vexa::GLUniformSetter>(&recordInts);
    gSent.clear();
    p->apply();
    // Every uniform starts out dirty, which makes the first apply send the whole table.
    EXPECT_EQ(gSent.size(), p->uniforms().size()) << "a new program sends every uniform once";

    gSent.clear();
    ASSERT_TRUE(p->setFloat("img_zoom", 1.5f));
    // Setting stores the value and marks it; nothing is sent until apply. Two sets in a row
    // therefore produce one call, carrying 2.5.
    ASSERT_TRUE(p->setFloat("img_zoom", 2.5f));
    p->apply();
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].location, p->uniforms().at("img_zoom").location);
    EXPECT_EQ(gSent[0].count, 1);
    EXPECT_EQ(gSent[0].first, 2.5f);

    gSent.clear();
    // Sending clears the mark, so a second apply without a set in between makes no GL call.
    p->apply();
    EXPECT_TRUE(gSent.empty()) << "nothing dirty, nothing sent";
}

namespace {
struct FakeUniform {
    const char* name;
    GLenum type;
    GLint size;
};
// Mixes types the parser knows with types it must pass over: gain and weights become uniforms,
// image becomes a sampler, and count, layers and shear are skipped. Some sizes exceed 1 to show
// how arrays are counted.
const FakeUniform kFakeUniforms[] = {{"gain", GL_FLOAT_VEC3, 2},
                                     {"count", GL_UNSIGNED_INT, 1},
                                     {"layers", 0x8DC1 /* GL_SAMPLER_2D_ARRAY */, 1},
                                     {"shear", GL_FLOAT_MAT2x3, 1},
                                     {"image", GL_SAMPLER_2D, 1},
                                     {"weights", GL_FLOAT, 4}};
void fakeProgramiv(GLuint, GLenum pname, GLint* value) {
    if (pname == GL_ACTIVE_UNIFORMS) *value = GLint(std::size(kFakeUniforms));
    // Room for the longest name, "weights", with 7 characters and the terminating null. A longer
    // name in the table needs a larger number here, or it arrives cut off.
    if (pname == GL_ACTIVE_UNIFORM_MAX_LENGTH) *value = 8;
}
void fakeActiveUniform(GLuint, GLuint index, GLsizei size, GLsizei* length, GLint* count, GLenum* type, GLchar* name) {
    const FakeUniform& u = kFakeUniforms[index];
    std::snprintf(name, std::size_t(size), "%s", u.name);
    *length = GLsizei(std::strlen(name));
    *count = u.size;
    *type = u.type;
}
// The code of the first letter serves as location, so the names in the table need different
// initials to stay distinguishable.
GLint fakeLocation(GLuint, const GLchar* name) { return GLint(name[0]); }
}  // namespace

TEST(GLProgramUniforms, TypesOutsideTheTablesAreSkippedWithALine) {
    gltest::GLTableGuard guard;
    vexa::gl.GetProgramiv = fakeProgramiv;
    vexa::gl.GetActiveUniform = fakeActiveUniform;
    vexa::gl.GetUniformLocation = fakeLocation;
    LogCapture log;
    std::map<std::string, vexa::glsl_uniform> uniforms;
    std::map<std::string, vexa::glsl_sampler> samplers;
    vexa::parse_uniforms(1, uniforms, samplers);

    // Skipped entries must be left out of both maps; being unknown is logged but doesn't stop the
    // parsing, as "image" and "weights" come after the first unknown type.
    ASSERT_EQ(uniforms.size(), 2u);
    EXPECT_EQ(uniforms.at("gain").type, 3);
    EXPECT_EQ(uniforms.at("gain").count, 2);
    // Two elements of three floats at 4 bytes each make 24 bytes, all zero until something is set.
    EXPECT_EQ(uniforms.at("gain").value, std::vector<std::uint8_t>(24, 0));
    EXPECT_TRUE(uniforms.at("gain").dirty);
    EXPECT_EQ(uniforms.at("weights").count, 1) << "float takes one element whatever the array size";
    ASSERT_EQ(samplers.size(), 1u);
    EXPECT_EQ(samplers.at("image").type, 1);
    EXPECT_EQ(samplers.at("image").location, GLint('i'));
    const std::string text = log.take();
    for (const char* skipped : {"count", "layers", "shear"})
        EXPECT_TRUE(has(text, std::string("name: ") + skipped + " type: 0x")) << skipped << "\n" << text;
    EXPECT_TRUE(has(text, "name: gain type: vec3   num_el: 2\n")) << text;
    EXPECT_TRUE(has(text, "name: image type: sampler_2d\n")) << text;
}

namespace {
PFNGLGETSHADERIVPROC gRealGetShaderiv = nullptr;
PFNGLCREATESHADERPROC gRealCreateShader = nullptr;
std::vector<GLuint> gCreated;
GLuint gFailing = 0;
// Forwards to the real function and notes every object made. The first one after gCreated was
// cleared becomes the one that is to fail, which in a reload is the vertex shader.
GLuint countingCreateShader(GLenum type) {
    const GLuint s = gRealCreateShader(type);
    gCreated.push_back(s);
    if (gCreated.size() == 1) gFailing = s;
    return s;
}
// Lets the real query fill in the answer and overrides only the compile status of the chosen
// shader, so the other stage still compiles and reports as usual.
void failFirstCompile(GLuint shader, GLenum pname, GLint* value) {
    gRealGetShaderiv(shader, pname, value);
    if (pname == GL_COMPILE_STATUS && shader == gFailing) *value = 0;
}
}  // namespace

TEST_F(ProgramTest, ReloadTriesBothStagesAndStaysInvalidAfterAFailure) {
    const auto p = GLProgram::makeProgram("image", kVertex, kImage);
    ASSERT_TRUE(p);
    // Object ids are noted because they reveal whether a reload has adopted new shaders or kept
    // the old ones.
    const GLuint vertexBefore = p->vertexShader()->shader();
    const GLuint fragmentBefore = p->fragmentShader()->shader();

    ASSERT_TRUE(p->reload());
    EXPECT_TRUE(p->is_valid());
    EXPECT_NE(p->vertexShader()->shader(), vertexBefore) << "a good reload adopts new objects";
    EXPECT_EQ(p->uniforms().count("img_zoom"), 1u);

    gltest::GLTableGuard guard;
    // Save the real functions before swapping in the fakes. In the other order the saved pointers
    // would lead to the fakes themselves, and their forwarding would never end.
    gRealGetShaderiv = vexa::gl.GetShaderiv;
    gRealCreateShader = vexa::gl.CreateShader;
    vexa::gl.GetShaderiv = failFirstCompile;
    vexa::gl.CreateShader = countingCreateShader;
    gCreated.clear();
    const GLuint vertexKept = p->vertexShader()->shader();
    EXPECT_FALSE(p->reload());
    // The program was valid after the good reload, so one failed stage must take that away; a
    // caller has to check is_valid or the result of reload before drawing.
    EXPECT_FALSE(p->is_valid());
    EXPECT_EQ(gCreated.size(), 2u) << "the fragment stage is compiled although the vertex stage failed";
    // The stage that failed keeps its former shader object instead of being left with none.
    EXPECT_EQ(p->vertexShader()->shader(), vertexKept);
    EXPECT_NE(p->fragmentShader()->shader(), fragmentBefore);
}

TEST_F(ProgramTest, DeletingProgramsAndShadersLeavesNoGLError) {
    const auto p = GLProgram::makeProgram("image", kVertex, kImage);
    ASSERT_TRUE(p);
    LogCapture log;
    // Removes the program from the registry and deletes its GL object, yet p keeps the C++ object
    // alive, so the calls on p below remain valid and answer -1 for any attribute.
    GLProgram::deleteProgram("image");
    GLProgram::deleteProgram("image");  // absent: nothing happens
    EXPECT_EQ(GLProgram::find("image"), nullptr);
    EXPECT_EQ(GLShader::s_shaders[GLShader::Vertex].size(), 1u) << "shaders outlive their programs";
    EXPECT_EQ(p->getAttribLocation("pos"), -1);
    // The program still refers to its vertex shader after its own deletion, which is how the
    // shader can be found and removed here.
    GLShader::deleteShader(p->vertexShader());
    EXPECT_TRUE(GLShader::s_shaders[GLShader::Vertex].empty());
    // Moves any pending GL errors into the log, where each would appear with the "GL_GL_" prefix
    // searched for next.
    VX_CHECK_GL_ERRORS();
    EXPECT_FALSE(has(log.take(), "GL_GL_"));
}

TEST(GLShaderTypes, StagesMapBothWays) {
    EXPECT_EQ(vexa::get_gl_shader_type(GLShader::Vertex), GLenum(GL_VERTEX_SHADER));
    EXPECT_EQ(vexa::get_gl_shader_type(GLShader::Fragment), GLenum(GL_FRAGMENT_SHADER));
    EXPECT_EQ(vexa::get_shader_type(GL_FRAGMENT_SHADER), GLShader::Fragment);
    // GL knows geometry shaders but this code has no stage for them, so the conversion must say
    // Invalid and not fall back to one of the two it supports.
    EXPECT_EQ(vexa::get_shader_type(GL_GEOMETRY_SHADER), GLShader::Invalid);
}
