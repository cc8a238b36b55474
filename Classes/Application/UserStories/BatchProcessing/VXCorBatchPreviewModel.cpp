/*
 * Groups the accepted files into exposure brackets in the background and applies the user's edits
 * to the result. A grouping pass sorts a copy of the files, walks it once on a serial queue,
 * stores the brackets under listsLock_ and then posts its completion to the main queue. Edits
 * change the same list in short locked steps and afterwards tell the delegate. The lock is not
 * recursive, so a method that takes it must not be called while it is held.
 */
#include "Classes/Application/UserStories/BatchProcessing/VXCorBatchPreviewModel.h"

#include <algorithm>
#include <set>

#include "Classes/Application/UserStories/BatchProcessing/VXBatchHelper.h"
#include "Classes/Common/VXCorValidateURLs.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/MainQueue.h"
#include "VXCore/Categories/NSURL+HDRBracket.h"

VX_REGISTER_CLASS(VXCorBatchPreviewModel)

namespace bracket = NSURLHDRBracket;

namespace {

// Grouping stages of successive add passes run one after another: on a concurrent queue the
// earlier pass, which saw fewer files, could publish its brackets last.
ns::DispatchQueue& groupingQueue() {
    static const std::shared_ptr<ns::DispatchQueue> queue = ns::DispatchQueue::serial("batchBracketGroupingQueue");
    return *queue;
}

bool contains(const std::vector<ns::URL>& list, const ns::URL& url) {
    return std::find(list.begin(), list.end(), url) != list.end();
}

}  // namespace

std::vector<VXBatchPreviewModel::Bracket> VXCorBatchPreviewModel::brackets() const {
    std::lock_guard lock(listsLock_);
    return mutableBrackets_;
}

void VXCorBatchPreviewModel::parseBracketsWithCompletion(Completion completion) {
    // A waiting pass does not keep the model alive. If the model is gone when its turn comes, the
    // pass ends without calling the completion.
    std::weak_ptr<VXBatchPreviewModel> weak = weak_from_this();
    groupingQueue().async([weak, completion = std::move(completion)] {
        auto base = weak.lock();
        if (!base) return;
        auto* self = static_cast<VXCorBatchPreviewModel*>(base.get());
        // A flag left raised by an earlier cancel would end this pass at its first step.
        self->setCancelParsing(false);
        const std::optional<std::vector<Bracket>> result =
            self->parseBracketsWithURLs(VXBatchHelper::sortURLsByExtensionAndTime(self->URLs()));
        // The second test catches a cancel that arrived after the walk's last look at the flag, or
        // during a list of fewer than two files, where the walk's loop never runs.
        if (!result || self->cancelParsing()) {
            // No completion comes for a cancelled pass, so the pass flag is cleared here, ahead
            // of the emptied lists' change message: the input window would spin on otherwise.
            ns::MainQueue::async([weak] {
                if (const auto model = weak.lock()) static_cast<VXCorBatchPreviewModel*>(model.get())->setParsingBrackets(false);
            });
            if (result) self->clearPhotos();  // a walk that stopped has cleared them already
        } else {
            {
                std::lock_guard lock(self->listsLock_);
                self->mutableBrackets_ = *result;
            }
            bracket::clearMetadataCache();
            if (completion) ns::MainQueue::async(completion);
        }
        // `self` is a raw pointer to the object held by `base`, so it must not be used after this.
        releaseOnMainQueue(std::move(base));
    });
}

// Greedy walk: a bracket starts at file k and grows while the next file fits. For biases -2, 0,
// +2, -2 with neighbours that pass the bracket test, the fourth file repeats the first one's
// exposure, so the result is {-2, 0, +2} and {-2}. No value means cancelled; an empty vector means
// there were no files.
std::optional<std::vector<VXBatchPreviewModel::Bracket>> VXCorBatchPreviewModel::parseBracketsWithURLs(const URLList& u) {
    std::vector<Bracket> result;
    const size_t n = u.size();
    const auto path = [&](size_t i) { return u[i].path(); };
    size_t k = 0;
    while (n >= 2 && k + 1 < n) {
        if (cancelParsing()) {
            clearPhotos();
            return std::nullopt;
        }
        Bracket current{u[k]};
        size_t last = k;
        if (!bracket::isEqualExposure(path(k), path(k + 1)) && bracket::isBracketWithURL(path(k), path(k + 1))) {
            current.push_back(u[k + 1]);
            last = k + 1;
            while (last + 1 < n) {
                const std::string candidate = path(last + 1);
                // The bracket does not change while one candidate is judged.
                const bool evsCorrect = isEVsCorrect(current);
                // A candidate must differ in exposure from all members so far, but has to pass the
                // bracket test only with the latest one.
                const bool repeatsExposure = std::any_of(current.begin(), current.end(), [&](const ns::URL& m) {
                    return bracket::isEqualExposure(m.path(), candidate, evsCorrect);
                });
                if (repeatsExposure || !bracket::isBracketWithURL(path(last), candidate)) break;
                current.push_back(u[last + 1]);
                ++last;
            }
        }
        // Files with equal timestamps keep the order they had in the sorted input.
        std::stable_sort(current.begin(), current.end(), [](const ns::URL& a, const ns::URL& b) {
            return bracket::compareByDatestampWithURL(a.path(), b.path()) == bracket::Ordering::Ascending;
        });
        result.push_back(std::move(current));
        // Continues after the last file taken, so the walk moves on by at least one file and does
        // not put a file in two brackets.
        k = last + 1;
    }
    // The loop needs a pair, so a final file left ungrouped gets a bracket of its own here. If it
    // was grouped, it can only be in the last bracket.
    if (n >= 1 && (result.empty() || !contains(result.back(), u[n - 1]))) result.push_back({u[n - 1]});
    return result;
}

// Biases are compared as exact values: -2, 0, 2 gives true, 0, 0 gives false, and an empty list
// gives true.
bool VXCorBatchPreviewModel::isEVsCorrect(const URLList& urls) {
    std::set<double> biases;
    for (const ns::URL& url : urls)
        if (!biases.insert(bracket::biasValue(url.path())).second) return false;
    return true;
}

// An empty list or a single file gives true.
bool VXCorBatchPreviewModel::isBracketURLs(const URLList& urls) {
    // A file never forms a bracket with itself (it repeats its own exposure), so the first file,
    // which has nothing before it, is not tested. The earlier file asks, as in the grouping walk:
    // the relation's time test is one-sided.
    for (size_t i = 1; i < urls.size(); ++i)
        if (!bracket::isBracketWithURL(urls[i - 1].path(), urls[i].path())) return false;
    return true;
}

// Builds and validates the new bracket as a copy, so a refused move leaves the brackets as they
// were. Example: moving A to index 1 in {A}, {B, C} first leaves {}, {B, C}, then writes slot 1,
// and only then drops the empty bracket. Dropping it earlier would shift the target index.
void VXCorBatchPreviewModel::moveURL(const ns::URL& url, size_t toBracket) {
    Bracket candidate;
    {
        std::lock_guard lock(listsLock_);
        if (toBracket >= mutableBrackets_.size()) return;
        if (contains(mutableBrackets_[toBracket], url)) return;
        candidate = mutableBrackets_[toBracket];
    }
    candidate.push_back(url);
    candidate = VXBatchHelper::sortURLsByExtensionAndTime(candidate);
    // On refusal the validation has shown its alert already.
    if (VXCorValidateURLs::validateURLs(candidate)) {
        std::stable_sort(candidate.begin(), candidate.end(), [](const ns::URL& a, const ns::URL& b) {
            return bracket::compareByExpWithURL(a.path(), b.path()) == bracket::Ordering::Ascending;
        });
        removeURLFromBrackets(url);
        {
            std::lock_guard lock(listsLock_);
            // The lock was released during validation, so the index is checked again.
            if (toBracket < mutableBrackets_.size()) mutableBrackets_[toBracket] = std::move(candidate);
        }
        removeEmptyBrackets();
    }
    // Sent after a refusal too; only the two early returns above skip it.
    notifyDelegateBatchPreviewModelDidChange();
}

void VXCorBatchPreviewModel::createBracketAbove(size_t index, const ns::URL& url) {
    if (index < brackets().size()) createBracketAtIndex(index, url);
}

void VXCorBatchPreviewModel::createBracketBelow(size_t index, const ns::URL& url) {
    // Below the last bracket, index + 1 equals the size, which appends.
    if (index < brackets().size()) createBracketAtIndex(index + 1, url);
}

void VXCorBatchPreviewModel::createBracketAtIndex(size_t index, const ns::URL& url) {
    // May leave an empty bracket behind, which keeps `index` pointing at the same place until the
    // insertion is done.
    removeURLFromBrackets(url);
    {
        std::lock_guard lock(listsLock_);
        mutableBrackets_.insert(mutableBrackets_.begin() + long(std::min(index, mutableBrackets_.size())), Bracket{url});
    }
    removeEmptyBrackets();
    notifyDelegateBatchPreviewModelDidChange();
}

void VXCorBatchPreviewModel::removeEmptyBrackets() {
    std::lock_guard lock(listsLock_);
    std::erase_if(mutableBrackets_, [](const Bracket& b) { return b.empty(); });
}

// Callers must follow this with removeEmptyBrackets once they no longer rely on bracket indexes.
void VXCorBatchPreviewModel::removeURLFromBrackets(const ns::URL& url) {
    std::lock_guard lock(listsLock_);
    for (Bracket& b : mutableBrackets_) std::erase(b, url);
}

// Both steps run under one lock, so no reader sees an emptied bracket. Sends no change message
// itself.
void VXCorBatchPreviewModel::removeURLsFromBrackets(const URLList& urls) {
    std::lock_guard lock(listsLock_);
    for (Bracket& b : mutableBrackets_) std::erase_if(b, [&](const ns::URL& u) { return contains(urls, u); });
    std::erase_if(mutableBrackets_, [](const Bracket& b) { return b.empty(); });
}
