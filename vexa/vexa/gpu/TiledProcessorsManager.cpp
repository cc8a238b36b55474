/*
 * Splits an image into one band of rows per registered processor and runs the bands in parallel,
 * repeating the whole image with fewer processors when one fails. Each attempt builds a fresh list
 * of entries, sizes their bands from the throughput stored in the processors, and lets every entry
 * record its own outcome. Once the parallel loop has finished, the outcomes decide between
 * throwing, retrying and returning. Throughput measured in one run shapes the split of the next,
 * so the processors carry state between runs.
 */
#include <vexa/gpu/TiledProcessorsManager.h>

#include <algorithm>
#include <cmath>
#include <exception>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/core/Diagnostics.h>
#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/utils/Timer/TimeMS.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace riri {

TiledProcessorsManager& TiledProcessorsManager::instance() {
    static TiledProcessorsManager manager;
    return manager;
}

void TiledProcessorsManager::registerProcessor(const std::string& name, ProcessorPtr processor) {
    processors[name].push_back(std::move(processor));
}

size_t TiledProcessorsManager::runCount(const std::string& name) const {
    std::lock_guard lock(countLock_);
    const auto it = runCounts_.find(name);
    return it == runCounts_.end() ? 0 : it->second;
}

// Returns a copy of the list, so processors dropped by a later run stay in it and stay alive
// through their shared pointers.
std::vector<TiledProcessorsManager::ProcessorPtr> TiledProcessorsManager::getProcessors(const std::string& name) const {
    const auto it = processors.find(name);
    return it == processors.end() ? std::vector<ProcessorPtr>{} : it->second;
}

namespace {

// One processor's share of an attempt. The pointer does not own: the registry's list keeps the
// processor alive until it is erased there.
struct Entry {
    int begin = 0, end = 0;
    TiledProcessor* processor = nullptr;
    bool ok = false;
    bool cancelled = false;
};

// Bands in proportion to the measured throughputs; the last one ends at `height`. When nothing
// was measured (a run without tiles leaves every performance at 0) the bands are equal.
void splitRows(std::vector<Entry>& entries, int height) {
    double total = 0.0;
    for (const Entry& e : entries) total += std::max(e.processor->performance, 0.0);
    const bool equal = !(total > 0.0) || !std::isfinite(total);
    const double n = double(entries.size());
    double sum = 0.0;
    for (size_t k = 0; k < entries.size(); ++k) {
        const double w = equal ? 1.0 : std::max(entries[k].processor->performance, 0.0);
        const double t = equal ? n : total;
        // Uses the same expression as the previous band's end, before this weight is added, so
        // bands meet without gap or overlap. With performances 3 and 1 and 100 rows, the bands are
        // [0, 75) and [75, 100).
        entries[k].begin = int(std::floor(sum / t * height));
        sum += w;
        entries[k].end = k + 1 == entries.size() ? height : int(std::floor(sum / t * height));
        entries[k].end = std::clamp(entries[k].end, entries[k].begin, height);
    }
}

// Turns every exception from the callbacks or tile work into a flag on the entry, so one failing
// processor does not interrupt the bands of the others.
void runEntry(Entry& e, int width, const std::function<void(TiledProcessor*)>& begin,
              const std::function<void(TiledProcessor*, TiledProcessor::tile_t&)>& perTile,
              vexa::ImageProcessingStatus* status) {
    TiledProcessor* p = e.processor;
    e.ok = false;
    try {
        begin(p);
        p->onBeginProcess(status);
        std::vector<TiledProcessor::tile_t> tiles = p->getTiles(width, e.begin, e.end);
        const double start = getTimeMS();
        double pixels = 0.0;
        for (TiledProcessor::tile_t& tile : tiles) {
            p->beginTile(&tile);
            perTile(p, tile);
            p->endTile();
            pixels += double(tile.bufferWidth) * double(tile.bufferHeight);
        }
        // Buffer pixels per unit of time over the tile loop alone, setup and teardown left out.
        // The lower bound avoids dividing by zero when the clock has not advanced.
        p->performance = pixels / std::max(getTimeMS() - start, 0.00001);
        p->onEndProcess();
        e.ok = true;
    } catch (const vexa::ImageProcessingStatus::cancelException&) {
        // The throw may have come before any beginTile or after the last endTile, so endTile must
        // cope with having no tile open.
        p->endTile();
        e.cancelled = true;
    } catch (const std::exception& ex) {
        p->endTile();
        vexa::writeDiagnostic("processor '" + p->name + "' failed: " + ex.what());
    } catch (...) {
        p->endTile();
        vexa::writeDiagnostic("processor '" + p->name + "' failed with an unknown exception");
    }
}

}  // namespace

void TiledProcessorsManager::process(const std::string& name, int width, int height,
                                     const std::function<void(TiledProcessor*)>& begin,
                                     const std::function<void(TiledProcessor*, TiledProcessor::tile_t&)>& perTile,
                                     vexa::ImageProcessingStatus* status) {
    // A reference, not a copy: erasing below changes the registry itself.
    std::vector<ProcessorPtr>& list = processors.at(name);
    {
        // Counted once per call, outside the loop, so retries do not add to it.
        std::lock_guard lock(countLock_);
        ++runCounts_[name];
    }
    while (!list.empty()) {
        zaze::cout << "Process " << list.size() << " items\n";
        std::vector<Entry> entries;
        // Fallback processors sit out while any other kind is registered, and take over once those
        // have all been dropped.
        const bool allFallback =
            std::all_of(list.begin(), list.end(), [](const ProcessorPtr& p) { return p->isFallback(); });
        for (const ProcessorPtr& p : list)
            if (allFallback || !p->isFallback()) entries.push_back({0, 0, p.get(), false, false});
        // A negative height would give std::clamp an upper bound below its lower one.
        splitRows(entries, std::max(height, 0));
        for (const Entry& e : entries) zaze::cout << "performance: " << e.processor->performance << " " << e.processor->name << "\n";

        loops::parallelFor(tbb::blocked_range<size_t>(0, entries.size(), 1), [&](const tbb::blocked_range<size_t>& r) {
            for (size_t k = r.begin(); k != r.end(); ++k) runEntry(entries[k], width, begin, perTile, status);
        });

        // A cancelled run is the caller's decision, not a processor fault: nobody is dropped.
        if (std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.cancelled; }))
            throw vexa::ImageProcessingStatus::cancelException();

        // Reached only when no entry was cancelled, so a processor that failed during a cancelled
        // run also stays registered.
        bool removed = false;
        for (const Entry& e : entries) {
            if (e.ok) continue;
            // The name is read before the erase, which may release the last reference to the
            // processor.
            zaze::cout << "TiledProcessorsManager processor invalidated: '" << e.processor->name << "'\n";
            std::erase_if(list, [&](const ProcessorPtr& p) { return p.get() == e.processor; });
            removed = true;
        }
        if (removed) {
            zaze::cout << "TiledProcessorsManager process restaring after processors invalidation\n";
            // Every retry follows at least one removal, so the loop ends. Rows that already
            // succeeded are processed again, so perTile must tolerate repeats.
            continue;
        }
        double best = 0.0;
        for (const Entry& e : entries) best = std::max(best, e.processor->performance);
        for (const Entry& e : entries)
            zaze::cout << "performance: " << e.processor->performance << " ("
                       << (best > 0.0 ? e.processor->performance * 100.0 / best : 0.0) << "%) " << e.processor->name << "\n";
        return;
    }
}

}  // namespace riri
