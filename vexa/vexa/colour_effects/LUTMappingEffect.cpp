#include <vexa/colour_effects/LUTMappingEffect.h>

#include <algorithm>
#include <fstream>

#include <boost/circular_buffer.hpp>
#include <lcms2.h>
#include <tbb/task_arena.h>

#include <vexa/color/ColorTransform.h>
#include <vexa/colour_effects/lut/LUTFiles.h>
#include <vexa/colour_effects/lut/LUTTransform.h>
#include <vexa/colour_effects/lut/LinearLUTMapper.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/gpu/CLContext.h>
#include <vexa/gpu/CLContextsManager.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/Files/FileUtils.h>
#include <vexa/utils/Log/Log.h>
#include <vexa/utils/Settings/Settings.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXALUTMappingEffect";
const char kTexture[] = "Texture";
const char kAmount[] = "Amount";
const char kContrast[] = "Contrast";
const char kSaturation[] = "Saturation";

// Grids are never changed after conversion, so the cache and every effect share them.
struct CachedTable {
    std::string path;
    std::shared_ptr<const TetrahedralLUTMapper> grid;
};

struct TableCache {
    std::mutex mutex;  // also held while a table is read and converted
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

PixelRGB<float> transformed(const Transform& t, const PixelRGB<float>& c) {
    PixelRGB<float> out{0, 0, 0};
    cmsDoTransform(t.get(), &c, &out, 1);
    return out;
}

inline float clampUnit(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Side of the working-space grid: the file's own 3-D side, but never so coarse that the
// colour-space conversion or a shaper is lost in it.
int32_t gridSide(const LUTTransform& t) {
    constexpr int32_t kLeast = 33;
    int32_t n = t.is3D() ? t.tableSize() : std::min(2 * t.tableSize(), LUTMappingEffect::kMaxGridSide);
    n = std::max(n, std::min(int32_t(2 * t.preTablePoints()), LUTMappingEffect::kMaxGridSide));
    return std::max(n, kLeast);
}

// A working-space grid that gives what the file's sRGB transform gives.
std::shared_ptr<const TetrahedralLUTMapper> convertToWorkingSpace(const LUTTransform& loaded) {
    const int32_t n = gridSide(loaded);
    const Transform toSRgb(createKelvraSRgbTransformFloat()), fromSRgb(createSRgbKelvraTransformFloat());
    if (!toSRgb || !fromSRgb) return nullptr;

    auto converted = std::make_shared<TetrahedralLUTMapper>();
    converted->resize(n);
    const float step = 1.0f / (float(n) - 1.0f);
    // Isolated: the caller holds the cache lock, and a worker waiting here must not pick up
    // another render that would wait for the same lock.
    tbb::this_task_arena::isolate([&] {
        forEachIndex(size_t(n), [&](size_t i) {
            for (int32_t j = 0; j < n; ++j)
                for (int32_t k = 0; k < n; ++k) {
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
    setParametersDefault();
    identifier = kIdentifier;
    if (CLContextsManager::instance().contextsCount() > 0) {
        useOpenCL = vexasettings()->get<bool>("OpenCLprocessing.enable", false);
        if (useOpenCL) LogComment("LUT mapping effect processing with OpenCL");
    }
    if (useOpenCL) initOCLCache();
}

LUTMappingEffect::~LUTMappingEffect() { dropOCLCache(); }

void LUTMappingEffect::initOCLCache() {
    dropOCLCache();
    oclCache.assign(CLContextsManager::instance().contexts.size(), LUTCacheEntry{});
}

void LUTMappingEffect::dropOCLCache() {
    for (LUTCacheEntry& e : oclCache)
        if (e.image) clReleaseMemObject(static_cast<cl_mem>(e.image));
    oclCache.clear();
}

std::vector<Parameter> LUTMappingEffect::getDefaultParameters() const {
    return {Parameter(kTexture, 0, 100, 50, false), Parameter(kAmount, 0, 100, 100, false),
            Parameter(kContrast, -100, 100, 0, false), Parameter(kSaturation, -100, 100, 0, false)};
}

std::shared_ptr<const TetrahedralLUTMapper> LUTMappingEffect::convertedGrid() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return mapper;
}

std::shared_ptr<Effect> LUTMappingEffect::clone() const {
    std::shared_ptr<Effect> copy = Effect::clone();
    if (auto* lut = dynamic_cast<LUTMappingEffect*>(copy.get())) {
        std::scoped_lock lock(stateMutex, lut->stateMutex);
        lut->loadedPath = loadedPath;
        lut->mapper = mapper;
        lut->useOpenCL = useOpenCL;
    }
    return copy;
}

void LUTMappingEffect::loadTable(const std::string& path) {
    TableCache& cache = tableCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    const auto hit = std::find_if(cache.entries.begin(), cache.entries.end(),
                                  [&](const CachedTable& e) { return e.path == path; });
    if (hit != cache.entries.end()) {
        mapper = hit->grid;
        LogComment("LUTMappingEffect. Loading LUT-table from cache!");
    } else {
        std::string why;
        const std::shared_ptr<const LUTTransform> loaded = CreateLUTTransform(path, why);
        mapper = loaded ? convertToWorkingSpace(*loaded) : nullptr;
        if (mapper) cache.entries.push_back({path, mapper});
        if (!mapper) {
            if (why.empty()) why = "the table cannot be converted to the working space";
            // Reported once per file and reason: renders retry the load, the log need not repeat it.
            if (path != failedPath || why != failure)
                writeDiagnosticf(std::source_location::current(), "the look-up table \"%s\" cannot be used: %s",
                                 path.c_str(), why.c_str());
            failedPath = path;
            failure = why;
        }
    }
    if (mapper) failedPath.clear(), failure.clear();
    loadedPath = mapper ? path : std::string();
}

std::string LUTMappingEffect::loadFailure() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return failure;
}

namespace {

struct MemHolder {
    cl_mem mem = nullptr;
    ~MemHolder() {
        if (mem) clReleaseMemObject(mem);
    }
};

}  // namespace

bool LUTMappingEffect::buildOCLTable(CLContext& context, LUTCacheEntry& entry, const std::string& path,
                                     void** event) {
    const std::shared_ptr<BaseLUTReader> reader = CreateLUTReader(path);
    if (!reader) {
        writeDiagnostic("no table reader for the file's extension");
        return false;
    }
    reader->useFlatTable = true;
    std::ifstream in(path, std::ios::binary);
    if (!in || reader->LoadFile(in) != LUTStatus::Ok) {
        writeDiagnostic("the table file does not load");
        return false;
    }
    const bool threeD = reader->is3D;
    const int32_t length = reader->flatSize;
    const size_t entries = threeD ? size_t(length) * size_t(length) * size_t(length) : size_t(length);
    if (length < 2 || reader->flatTable.size() < entries) {
        writeDiagnostic("the table file holds too few entries");
        return false;
    }
    // A curve table becomes a grid as on the CPU road: a grid of its own length could not be
    // allocated for long curves.
    const int32_t side = threeD ? length : std::min(2 * length, kMaxGridSide);

    const cl_image_format format{CL_RGBA, CL_FLOAT};
    cl_image_desc dstDesc{};
    dstDesc.image_type = CL_MEM_OBJECT_IMAGE3D;
    dstDesc.image_width = dstDesc.image_height = dstDesc.image_depth = size_t(side);
    cl_int status = CL_SUCCESS;
    MemHolder dst;
    dst.mem = clCreateImage(context.getRaw(), CL_MEM_READ_WRITE | CL_MEM_HOST_NO_ACCESS, &format, &dstDesc, nullptr,
                            &status);
    if (status != CL_SUCCESS) throwErrorCL("clCreateImage", status);
    MemHolder src;
    cl_image_desc srcDesc{};
    srcDesc.image_type = threeD ? CL_MEM_OBJECT_IMAGE3D : CL_MEM_OBJECT_IMAGE1D;
    srcDesc.image_width = size_t(length);
    if (threeD) {
        srcDesc.image_height = srcDesc.image_depth = size_t(length);
        srcDesc.image_row_pitch = size_t(length) * 16;
        srcDesc.image_slice_pitch = size_t(length) * size_t(length) * 16;
    }
    src.mem = clCreateImage(context.getRaw(), CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, &format, &srcDesc,
                            reader->flatTable.data(), &status);
    if (status != CL_SUCCESS) throwErrorCL("clCreateImage", status);
    auto kernel = context.cachedKernelFromSource("LUT_mapping.cl_source", threeD ? "makeKelvraLUT" : "makeKelvraLUTfrom1D");
    const cl_float4 dMax{{reader->domainMax[0], reader->domainMax[1], reader->domainMax[2], 0.0f}};
    const cl_float4 dMin{{reader->domainMin[0], reader->domainMin[1], reader->domainMin[2], 0.0f}};
    kernel->resetArgumentIndex();
    kernel->pushMemObject(src.mem);
    kernel->pushMemObject(dst.mem);
    kernel->pushInt(side);
    kernel->pushFloat3(dMax);
    kernel->pushFloat3(dMin);
    *event = context.enqueueKernelEvRet(kernel.get(), {size_t(side), size_t(side), size_t(side)});

    if (entry.image) clReleaseMemObject(static_cast<cl_mem>(entry.image));
    entry.image = dst.mem;
    dst.mem = nullptr;
    entry.side = side;
    std::copy_n(reader->domainMin, 3, entry.domainMin);
    std::copy_n(reader->domainMax, 3, entry.domainMax);
    return true;
}

bool LUTMappingEffect::processImageOCL(EffectCallContext& ctx) {
    std::string path;
    if (!parameters.empty())
        if (const auto* text = std::get_if<std::string>(&parameters.front().currentData)) path = *text;
    if (path.empty() || !fileExists(path)) {
        ctx.input->copyTo(ctx.output);
        return true;
    }
    const float a = parameters.mapped(kAmount, 0.0f, 1.0f, 0.5f);
    const float s = parameters.mapped(kSaturation, 0.0f, 2.0f, 1.0f);
    const float k = parameters.mapped(kContrast, 0.7f, 1.3f, 1.0f);

    std::lock_guard<std::mutex> state(stateMutex);
    const auto& contexts = CLContextsManager::instance().contexts;
    if (oclCache.size() != contexts.size()) initOCLCache();
    std::shared_ptr<CLContext> context = CLContextsManager::instance().getNextContext();
    const size_t position = size_t(std::find(contexts.begin(), contexts.end(), context) - contexts.begin());
    LUTCacheEntry& e = oclCache.at(position);
    std::lock_guard<std::mutex> use(context->useMutex);

    const int w = ctx.input->width(), h = ctx.input->height();
    CLContext::event_list_t built;
    if (path != loadedPath || e.dirty) {
        void* event = nullptr;
        if (!buildOCLTable(*context, e, path, &event)) return false;
        built.push(static_cast<cl_event>(event));
        if (path != loadedPath)
            for (LUTCacheEntry& other : oclCache)
                if (&other != &e) other.dirty = true;
        loadedPath = path;
        e.dirty = false;
        // The CPU grid belongs to the previous file; drop it so the CPU road never uses it.
        mapper.reset();
    }
    outputAtInputSize(ctx);
    const size_t n = size_t(std::max(w, 0)) * size_t(std::max(h, 0));
    if (n == 0) return true;
    const size_t bytes = n * sizeof(PixelRGB<float>);
    CLContext::mem_t in(context.get(), bytes, CL_MEM_READ_ONLY, const_cast<PixelRGB<float>*>(ctx.input->data()));
    CLContext::mem_t out(context.get(), bytes, CL_MEM_WRITE_ONLY);
    auto kernel = context->cachedKernelFromSource("LUT_mapping.cl_source", "applyLUT");
    cl_mem table = static_cast<cl_mem>(e.image);
    kernel->resetArgumentIndex();
    kernel->pushMemObject(in.mem);
    kernel->pushMemObject(out.mem);
    kernel->pushMemObject(table);
    kernel->pushFloat3(cl_float4{{e.domainMax[0], e.domainMax[1], e.domainMax[2], 0.0f}});
    kernel->pushFloat3(cl_float4{{e.domainMin[0], e.domainMin[1], e.domainMin[2], 0.0f}});
    kernel->pushInt(e.side);
    kernel->pushFloat(a);
    kernel->pushFloat(s);
    kernel->pushFloat(k);
    CLContext::event_list_t done(context->enqueueKernelEvRet(kernel.get(), {n}, built));
    CLContext::event_list_t read(context->readBufferEvRet(ctx.output->data(), bytes, out, done));
    read.waitNrelease();
    return true;
}

bool LUTMappingEffect::processImage(EffectCallContext& ctx) {
    if (useOpenCL) return processImageOCL(ctx);
    std::string path;
    if (!parameters.empty())
        if (const auto* text = std::get_if<std::string>(&parameters.front().currentData)) path = *text;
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
        const PixelRGB<float> t{clampUnit(grey + s * (c.r - grey)), clampUnit(grey + s * (c.g - grey)),
                                clampUnit(grey + s * (c.b - grey))};
        const PixelRGB<float> u{clampUnit((t.r - 0.5f) * k + 0.5f), clampUnit((t.g - 0.5f) * k + 0.5f),
                                clampUnit((t.b - 0.5f) * k + 0.5f)};
        const PixelRGB<float> m = table.MapPixelColor(u);
        out[i] = {(m.r - c.r) * a + x.r, (m.g - c.g) * a + x.g, (m.b - c.b) * a + x.b};
    });
    return true;
}

}  // namespace vexa
