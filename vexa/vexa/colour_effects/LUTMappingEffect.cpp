/*
 * Applies a look-up table file to a picture, on the CPU or through OpenCL. Either road takes the
 * path from the first parameter and uses the same grid, converted to the working space. cachedGrid
 * supplies it from one cache shared by all effects, while each effect keeps its current grid, path
 * and last failure under stateMutex. Where both locks are needed, stateMutex is taken before the
 * cache's. A missing path or file passes the picture through as success; an unusable table passes
 * it through and returns false.
 */
#include <vexa/colour_effects/LUTMappingEffect.h>
#include <vexa/colour_effects/LUTTableFailure.h>

#include <algorithm>

#include <boost/circular_buffer.hpp>
#include <lcms2.h>
#include <tbb/task_arena.h>

#include <vexa/color/ColorTransform.h>
#include <vexa/color/lut/LUTFiles.h>
#include <vexa/color/lut/LUTTransform.h>
#include <vexa/color/lut/LinearLUTMapper.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/gpu/CLContext.h>
#include <vexa/gpu/CLContextsManager.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/Files/FileUtils.h>
#include <vexa/utils/Log/Log.h>
#include <vexa/utils/Settings/Settings.h>

namespace vexa {

namespace {

const char* const kIdentifier = kLUTMappingEffectIdentifier;
const char kTexture[] = "Texture";
const char kAmount[] = "Amount";
const char kContrast[] = "Contrast";
const char kSaturation[] = "Saturation";

// Grids are never changed after conversion, so the cache and every effect share them.
struct CachedTable {
    // Compared as text, so two spellings of one file take two entries.
    std::string path;
    std::shared_ptr<const TetrahedralLUTMapper> grid;
};

struct TableCache {
    std::mutex mutex;  // also held while a table is read and converted
    // When full, a new entry pushes out the one added first, however recently it was used. Effects
    // still holding that grid keep it alive.
    boost::circular_buffer<CachedTable> entries{LUTMappingEffect::kCachedTables};
};

TableCache& tableCache() {
    static TableCache cache;
    return cache;
}

struct TransformDeleter {
    void operator()(void* t) const {
        if (t) cmsDeleteTransform(t);
    }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

// Converts a single pixel; t must not be empty, which convertToWorkingSpace checks before its
// loop.
PixelRGB<float> transformed(const Transform& t, const PixelRGB<float>& c) {
    PixelRGB<float> out{0, 0, 0};
    cmsDoTransform(t.get(), &c, &out, 1);
    return out;
}

inline float clampUnit(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Side of the working-space grid: the file's own 3-D side, but never so coarse that the
// colour-space conversion or a shaper is lost in it.
int32_t gridSide(const LUTTransform& t) {
    // A 3-D table of 17 with at most 16 pre-table points gets 33, and so does a 1-D table of 16
    // points. The upper limit applies to the doubled sizes only, not to a 3-D file's own side.
    constexpr int32_t kLeast = 33;
    int32_t n = t.is3D() ? t.tableSize() : std::min(2 * t.tableSize(), LUTMappingEffect::kMaxGridSide);
    n = std::max(n, std::min(int32_t(2 * t.preTablePoints()), LUTMappingEffect::kMaxGridSide));
    return std::max(n, kLeast);
}

// A working-space grid that gives what the file's sRGB transform gives.
std::shared_ptr<const TetrahedralLUTMapper> convertToWorkingSpace(const LUTTransform& loaded) {
    const int32_t n = gridSide(loaded);
    const Transform toSRgb(createKelvraSRgbTransformFloat()), fromSRgb(createSRgbKelvraTransformFloat());
    // The empty result makes cachedGrid report that the conversion failed.
    if (!toSRgb || !fromSRgb) return nullptr;

    auto converted = std::make_shared<TetrahedralLUTMapper>();
    converted->resize(n);
    // Nodes include both ends of [0, 1]: for n = 33 the step is 1/32 and node 32 lies at 1. The
    // least side keeps the divisor above 0.
    const float step = 1.0f / (float(n) - 1.0f);
    // Isolated: the caller holds the cache lock, and a worker waiting here must not pick up
    // another render that would wait for the same lock.
    tbb::this_task_arena::isolate([&] {
        forEachIndex(size_t(n), [&](size_t i) {
            for (int32_t j = 0; j < n; ++j)
                for (int32_t k = 0; k < n; ++k) {
                    // Each node is a working-space colour taken to sRGB, through the file's table
                    // and back. A worker writes only the slab of its own i, so the writes need no
                    // lock.
                    const PixelRGB<float> q =
                        transformed(toSRgb, {float(i) * step, float(j) * step, float(k) * step});
                    converted->table[i][size_t(j)][size_t(k)] = transformed(fromSRgb, loaded.map(q));
                }
        });
    });
    return converted;
}

}  // namespace

LUTMappingEffect::LUTMappingEffect() {
    if (CLContextsManager::instance().contextsCount() > 0) {
        useOpenCL = vexasettings()->get<bool>("OpenCLprocessing.enable", false);
        if (useOpenCL) LogComment("LUT mapping effect processing with OpenCL");
    }
    if (useOpenCL) initOCLCache();
}

LUTMappingEffect::~LUTMappingEffect() { dropOCLCache(); }

void LUTMappingEffect::initOCLCache() {
    // The old buffers are raw handles that assign would simply forget, so they are released first.
    // Slots follow the order of the manager's contexts.
    dropOCLCache();
    oclCache.assign(CLContextsManager::instance().contexts.size(), LUTCacheEntry{});
}

void LUTMappingEffect::dropOCLCache() {
    for (LUTCacheEntry& e : oclCache)
        if (e.buffer) clReleaseMemObject(static_cast<cl_mem>(e.buffer));
    oclCache.clear();
}

const EffectDescription& LUTMappingEffect::description() {
    static const EffectDescription d{kIdentifier,
                                     {{kTexture, 0, 100, 50},
                                      {kAmount, 0, 100, 100},
                                      {kContrast, -100, 100, 0},
                                      {kSaturation, -100, 100, 0}}};
    return d;
}

// The returned pointer shares ownership, so the grid stays valid after the lock is gone, even if
// another table is loaded.
std::shared_ptr<const TetrahedralLUTMapper> LUTMappingEffect::convertedGrid() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return mapper;
}

std::shared_ptr<Effect> LUTMappingEffect::clone() const {
    std::shared_ptr<Effect> copy = Effect::clone();
    if (auto* lut = dynamic_cast<LUTMappingEffect*>(copy.get())) {
        // Locks both mutexes without risk of deadlock. The copy shares the grid and need not read
        // the file again; device buffers are not handed over here, as each is released by the
        // effect that owns it.
        std::scoped_lock lock(stateMutex, lut->stateMutex);
        lut->loadedPath = loadedPath;
        lut->mapper = mapper;
        lut->useOpenCL = useOpenCL;
    }
    return copy;
}

namespace {

// The converted grid of the table at path, from the shared cache or read and converted into it;
// empty, with the reason, when the file cannot be used.
std::shared_ptr<const TetrahedralLUTMapper> cachedGrid(const std::string& path, std::string& why, bool& fromCache) {
    TableCache& cache = tableCache();
    // Held through reading and conversion, so threads that ask for the same new file wait and then
    // find it in the cache instead of each converting it.
    std::lock_guard<std::mutex> lock(cache.mutex);
    const auto hit = std::find_if(cache.entries.begin(), cache.entries.end(),
                                  [&](const CachedTable& e) { return e.path == path; });
    fromCache = hit != cache.entries.end();
    if (fromCache) return hit->grid;
    const std::shared_ptr<const LUTTransform> loaded = CreateLUTTransform(path, why);
    auto grid = loaded ? convertToWorkingSpace(*loaded) : nullptr;
    // Only usable grids are stored, so a file that failed is read again at the next request.
    if (grid) cache.entries.push_back({path, grid});
    else if (why.empty()) why = "the table cannot be converted to the working space";
    return grid;
}

}  // namespace

// The check does the full load: a usable table is left in the cache for the render that follows,
// and an empty string means it can be used.
std::string lutTableFailure(const std::string& path) {
    std::string why;
    bool fromCache = false;
    return cachedGrid(path, why, fromCache) ? std::string() : why;
}

// The caller must hold stateMutex, since mapper, loadedPath and the failure fields change
// together.
void LUTMappingEffect::loadTable(const std::string& path) {
    std::string why;
    bool fromCache = false;
    // Replaced on failure too, so the grid of the previous path is never applied in the name of
    // the new one.
    mapper = cachedGrid(path, why, fromCache);
    if (fromCache) LogComment("LUTMappingEffect. Loading LUT-table from cache!");
    if (!mapper) {
        // Reported once per file and reason: renders retry the load, the log need not repeat it.
        if (path != failedPath || why != failure)
            writeDiagnosticf(std::source_location::current(), "the look-up table \"%s\" cannot be used: %s",
                             path.c_str(), why.c_str());
        failedPath = path;
        failure = why;
    }
    if (mapper) failedPath.clear(), failure.clear();
    // Left empty after a failure, so the next render sees a different path and tries again.
    loadedPath = mapper ? path : std::string();
}

std::string LUTMappingEffect::loadFailure() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return failure;
}

// The caller holds stateMutex and the context's useMutex. The old buffer is released only once the
// new one exists, so a failed creation leaves the entry as it was.
void LUTMappingEffect::uploadGrid(CLContext& context, LUTCacheEntry& entry,
                                  const std::shared_ptr<const TetrahedralLUTMapper>& grid) {
    const size_t n = size_t(grid->size);
    // Red fastest, the node order of the device's table lookup.
    std::vector<float> nodes(n * n * n * 3);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            for (size_t k = 0; k < n; ++k) {
                const PixelRGB<float>& v = grid->table[i][j][k];
                // For n = 33, one step in red moves 3 floats, one in green 99 and one in blue
                // 3267.
                float* o = &nodes[(i + j * n + k * n * n) * 3];
                o[0] = v.r;
                o[1] = v.g;
                o[2] = v.b;
            }
    cl_int status = CL_SUCCESS;
    // CL_MEM_COPY_HOST_PTR copies the nodes during the call, so the vector may go out of scope
    // afterwards.
    cl_mem mem = clCreateBuffer(context.getRaw(), CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, nodes.size() * sizeof(float),
                                nodes.data(), &status);
    if (status != CL_SUCCESS) throwErrorCL("clCreateBuffer", status);
    if (entry.buffer) clReleaseMemObject(static_cast<cl_mem>(entry.buffer));
    entry.buffer = mem;
    // Keeping the grid, not just its address, means the pointer comparison before an upload cannot
    // match a new grid placed where a freed one was.
    entry.grid = grid;
}

// The path is the text held by the first parameter; with no parameters or another type of data it
// is empty, and the picture passes through.
std::string LUTMappingEffect::tablePath() const {
    if (!parameters.empty())
        if (const auto* text = std::get_if<std::string>(&parameters.front().currentData)) return *text;
    return {};
}

bool LUTMappingEffect::processImageOCL(EffectCallContext& ctx) {
    const std::string path = tablePath();
    if (path.empty() || !fileExists(path)) {
        ctx.input->copyTo(ctx.output);
        return true;
    }
    const float a = parameters.mapped(kAmount, 0.0f, 1.0f, 0.5f);
    const float s = parameters.mapped(kSaturation, 0.0f, 2.0f, 1.0f);
    const float k = parameters.mapped(kContrast, 0.7f, 1.3f, 1.0f);

    // The device maps through the CPU road's converted grid, so both roads apply the file's
    // pre-tables, domain and output scale in one place.
    std::lock_guard<std::mutex> state(stateMutex);
    if (path != loadedPath) loadTable(path);
    if (!mapper) {
        ctx.input->copyTo(ctx.output);
        return false;
    }
    const auto& contexts = CLContextsManager::instance().contexts;
    // Slots are found by position, so a changed number of contexts means starting again with empty
    // ones.
    if (oclCache.size() != contexts.size()) initOCLCache();
    std::shared_ptr<CLContext> context = CLContextsManager::instance().getNextContext();
    const size_t position = size_t(std::find(contexts.begin(), contexts.end(), context) - contexts.begin());
    // If the context is not in the list, position equals the size and at throws instead of
    // reaching past the end.
    LUTCacheEntry& e = oclCache.at(position);
    // Taken after stateMutex and, like it, held until the result has been read back, so OpenCL
    // calls on one effect run one after another.
    std::lock_guard<std::mutex> use(context->useMutex);
    if (e.grid != mapper) uploadGrid(*context, e, mapper);

    outputAtInputSize(ctx);
    const int w = ctx.input->width(), h = ctx.input->height();
    const size_t n = size_t(std::max(w, 0)) * size_t(std::max(h, 0));
    // OpenCL refuses buffers of size 0, so an empty picture ends here.
    if (n == 0) return true;
    const size_t bytes = n * sizeof(PixelRGB<float>);
    CLContext::mem_t in(context.get(), bytes, CL_MEM_READ_ONLY, const_cast<PixelRGB<float>*>(ctx.input->data()));
    CLContext::mem_t out(context.get(), bytes, CL_MEM_WRITE_ONLY);
    auto kernel = context->cachedKernelFromSource("apply_LUT.cl_source", "applyTableFile");
    // The kernel is cached and reused, so its argument counter must go back to the start. The
    // pushes below must keep the order of the kernel's parameters.
    kernel->resetArgumentIndex();
    kernel->pushMemObject(in.mem);
    kernel->pushMemObject(out.mem);
    kernel->pushMemObject(static_cast<cl_mem>(e.buffer));
    kernel->pushInt(e.grid->size);
    kernel->pushFloat(a);
    kernel->pushFloat(s);
    kernel->pushFloat(k);
    CLContext::event_list_t done(context->enqueueKernelEvRet(kernel.get(), {n}));
    // The read waits for the kernel through its event, and waitNrelease blocks until the output is
    // filled, before the buffers and locks are given up.
    CLContext::event_list_t read(context->readBufferEvRet(ctx.output->data(), bytes, out, done));
    read.waitNrelease();
    return true;
}

bool LUTMappingEffect::processImage(EffectCallContext& ctx) {
    if (useOpenCL) return processImageOCL(ctx);
    const std::string path = tablePath();
    if (path.empty()) {
        ctx.input->copyTo(ctx.output);
        return true;
    }
    const float a = parameters.mapped(kAmount, 0.0f, 1.0f, 0.5f);
    if (!fileExists(path)) {
        ctx.input->copyTo(ctx.output);
        return true;
    }
    std::shared_ptr<const TetrahedralLUTMapper> grid;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (path != loadedPath) loadTable(path);
        // The local copy lets the lock go before the pixel loop, and keeps this grid alive if
        // another call loads a different table meanwhile.
        grid = mapper;
    }
    if (!grid) {
        // The picture goes on unchanged; the failure is the table's, and the caller hears of it.
        ctx.input->copyTo(ctx.output);
        return false;
    }
    const float s = parameters.mapped(kSaturation, 0.0f, 2.0f, 1.0f);
    const float k = parameters.mapped(kContrast, 0.7f, 1.3f, 1.0f);
    const TetrahedralLUTMapper& table = *grid;
    const PixelRGB<float>* in = ctx.input->data();
    PixelRGB<float>* out = ctx.output->data();
    forEachPixel(ctx.input->width(), ctx.input->height(), [&](size_t i) {
        const PixelRGB<float> x = in[i];
        const PixelRGB<float> c{clampUnit(x.r), clampUnit(x.g), clampUnit(x.b)};
        const float grey = 0.587f * c.g + (0.114f * c.b + 0.2989f * c.r);
        // Saturation is applied before contrast, and each result is clamped so that the lookup
        // gets values in [0, 1]. s = 0 gives grey and 1 changes nothing.
        const PixelRGB<float> t{clampUnit(grey + s * (c.r - grey)), clampUnit(grey + s * (c.g - grey)),
                                clampUnit(grey + s * (c.b - grey))};
        // Contrast turns about 0.5: at k = 1.3, 0.7 becomes 0.76 and 0.3 becomes 0.24.
        const PixelRGB<float> u{clampUnit((t.r - 0.5f) * k + 0.5f), clampUnit((t.g - 0.5f) * k + 0.5f),
                                clampUnit((t.b - 0.5f) * k + 0.5f)};
        const PixelRGB<float> m = table.MapPixelColor(u);
        // Adds the table's change from the clamped colour to the unclamped input, which keeps
        // light above 1: x.r = 1.5 is looked up as 1, and if that maps to 0.9 the result is 1.4 at
        // full Amount and 1.45 at half.
        out[i] = {(m.r - c.r) * a + x.r, (m.g - c.g) * a + x.g, (m.b - c.b) * a + x.b};
    });
    return true;
}

}  // namespace vexa
