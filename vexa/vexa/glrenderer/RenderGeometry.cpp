/*
 * Creates vertex data in GL and keeps it in a registry under a name, from which draws fetch it.
 * makeRenderGeometry builds the buffers through GLRenderer, and destroy deletes them again; both
 * need a current context.
 */
#include <vexa/glrenderer/RenderGeometry.h>

#include <vexa/glrenderer/GLDiagnostics.h>
#include <vexa/glrenderer/GLLoader.h>
#include <vexa/glrenderer/GLRenderer.h>

namespace vexa {

std::map<std::string, std::shared_ptr<RenderGeometry>> RenderGeometry::s_geometries;

std::shared_ptr<RenderGeometry> RenderGeometry::makeRenderGeometry(const std::string& name, const void* vertexData,
                                                                   std::size_t vertexBytes, std::int32_t stride,
                                                                   const std::int32_t* indexData, std::size_t indexBytes,
                                                                   RenderVertexLayout layout) {
    auto geometry = std::make_shared<RenderGeometry>();
    geometry->vertexBuffer = GLRenderer::CreateVertexBuffer(vertexData, vertexBytes);
    geometry->indexBuffer = GLRenderer::CreateIndexBuffer(indexData, indexBytes);
    // Only a name is reserved here. Attributes and the index buffer are attached when the geometry
    // is drawn.
    gl.GenVertexArrays(1, &geometry->vertexArray);
    geometry->layout = layout;
    geometry->stride = stride;
    s_geometries.emplace(name, geometry);
    return geometry;
}

void RenderGeometry::destroy(const std::string& name) {
    const auto it = s_geometries.find(name);
    if (it == s_geometries.end()) return;
    RenderGeometry& g = *it->second;
    const GLuint buffers[2] = {g.vertexBuffer, g.indexBuffer};
    gl.DeleteBuffers(2, buffers);
    VX_CHECK_GL_ERRORS();
    gl.DeleteVertexArrays(1, &g.vertexArray);
    // Zeroed because others may still hold the shared pointer; they must not use the deleted
    // names.
    g.vertexBuffer = g.indexBuffer = g.vertexArray = 0;
    s_geometries.erase(it);
}

// The key passed lives in the node that destroy erases. That works because destroy reads the name
// only before erasing.
void RenderGeometry::destroyGeometries() {
    while (!s_geometries.empty()) destroy(s_geometries.begin()->first);
}

std::shared_ptr<RenderGeometry> RenderGeometry::find(const std::string& name) {
    const auto it = s_geometries.find(name);
    return it == s_geometries.end() ? nullptr : it->second;
}

}  // namespace vexa
