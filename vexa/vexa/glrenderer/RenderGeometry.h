#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <vexa/glrenderer/GLRendererTypes.h>

namespace vexa {

// Vertex and index buffers with a vertex array; the attributes are set at every draw.
class RenderGeometry {
public:
    std::uint32_t vertexBuffer = 0;
    std::uint32_t indexBuffer = 0;
    std::uint32_t vertexArray = 0;
    RenderVertexLayout layout = RenderVertexLayout::Position;
    std::int32_t stride = 0;

    // Makes the buffers and registers the geometry under the name; a taken name leaves it
    // unregistered (and the caller owns its GL objects).
    static std::shared_ptr<RenderGeometry> makeRenderGeometry(const std::string& name, const void* vertexData,
                                                              std::size_t vertexBytes, std::int32_t stride,
                                                              const std::int32_t* indexData, std::size_t indexBytes,
                                                              RenderVertexLayout layout);
    // Deletes a registered geometry's GL objects and unregisters it; other names do nothing.
    static void destroy(const std::string& name);
    static void destroyGeometries();
    static std::shared_ptr<RenderGeometry> find(const std::string& name);

    static std::map<std::string, std::shared_ptr<RenderGeometry>> s_geometries;
};

}  // namespace vexa
