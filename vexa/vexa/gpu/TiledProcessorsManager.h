#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <vexa/gpu/TiledProcessor.h>

namespace riri {

// The registry of tiled-filter processors by filter name, and the scheduler of a run.
// Registration and runs are not locked here: HIFilter serialises them.
class TiledProcessorsManager {
public:
    using ProcessorPtr = std::shared_ptr<TiledProcessor>;

    static TiledProcessorsManager& instance();

    void registerProcessor(const std::string& name, ProcessorPtr processor);
    std::vector<ProcessorPtr> getProcessors(const std::string& name) const;

    // Runs the processors of `name` over width x height, each on a band of rows in proportion
    // to its last throughput, in parallel. A processor that throws is dropped from the registry
    // for good and the image is processed again by the rest; with none left the run returns
    // without a complete result. A cancelled status ends the run with
    // ImageProcessingStatus::cancelException and drops nobody. An unknown name throws
    // std::out_of_range.
    void process(const std::string& name, int width, int height, const std::function<void(TiledProcessor*)>& begin,
                 const std::function<void(TiledProcessor*, TiledProcessor::tile_t&)>& perTile,
                 vexa::ImageProcessingStatus* status);

    // How many runs of `name` were started in this process: how callers check that a road
    // runs only the filters its settings ask for.
    size_t runCount(const std::string& name) const;

    void reset() { processors.clear(); }
    void destroy() { processors.clear(); }

    std::map<std::string, std::vector<ProcessorPtr>> processors;

private:
    mutable std::mutex countLock_;
    std::map<std::string, size_t> runCounts_;
};

}  // namespace riri
