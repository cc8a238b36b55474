#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/URL.h"
#include "Platform/VXClasses/VXObject.h"

namespace ns {
class OperationQueue;
}

// Posted by a thumbnail cell of the batch input with "selected" (bool) and "url" (file URL text).
inline constexpr const char* VXBatchCellSelected = "VXBatchCellSelected";

class VXBatchPreviewModel;

// Every message is optional. All come on the main thread except the invalid-file report, which
// comes from the parsing thread.
class VXBatchPreviewModelDelegate {
public:
    virtual ~VXBatchPreviewModelDelegate() = default;
    virtual void batchPreviewModelDidChange(VXBatchPreviewModel&) {}
    // A file given directly to an add pass cannot be used.
    virtual void batchPreviewModel(VXBatchPreviewModel&, const std::string& /*foundInvalidFile*/) {}
    virtual void batchPreviewModelDidFinishLoadURLs(VXBatchPreviewModel&) {}
    virtual void batchPreviewModelDidFinishParseBrackets(VXBatchPreviewModel&) {}
};

// The batch input: the accepted image files, their exposure brackets (filled by the product
// subclass), the user's selection and the passes that add files. Main thread, except where said.
// Made through VXProperClass::newInstanceAs<VXBatchPreviewModel>("VXBatchPreviewModel").
class VXBatchPreviewModel : public VXObject, public std::enable_shared_from_this<VXBatchPreviewModel> {
public:
    using URLList = std::vector<ns::URL>;
    using Bracket = std::vector<ns::URL>;
    using Completion = std::function<void()>;

    // What the validity test found at a URL.
    enum FileType : unsigned { FileTypeImage = 0, FileTypeFolder = 2, FileTypeInvalid = 3 };

    VXBatchPreviewModel();
    ~VXBatchPreviewModel() override;

    void setDelegate(std::weak_ptr<VXBatchPreviewModelDelegate> delegate) { delegate_ = std::move(delegate); }

    // A copy of the accepted files, in the order they were accepted. Any thread.
    URLList URLs() const;
    // Snapshots of the brackets; the base class keeps none.
    virtual std::vector<Bracket> brackets() const { return {}; }
    URLList selectedURLs() const;

    bool useBrackets() const { return useBrackets_; }
    void setUseBrackets(bool on) { useBrackets_ = on; }
    bool isToneMappingOn() const { return isToneMappingOn_; }
    void setIsToneMappingOn(bool on) { isToneMappingOn_ = on; }
    bool parsingURLs() const { return parsingURLs_; }
    bool parsingBrackets() const { return parsingBrackets_; }
    bool cancelParsing() const { return cancelParsing_; }
    void setCancelParsing(bool on) { cancelParsing_ = on; }

    // Starts an add pass and returns at once.
    void addURLs(const URLList& urls, bool includeSubfolders);
    void removeURLs(const URLList& urls);
    // Empties the lists later on the main queue, from any thread.
    void clearPhotos();
    void cancelProcessingAndClearPhotos();
    // Drops the waiting passes; one already walking finishes.
    void clearUrlParsingQueue();

    // The validity test; `fileType` gets what was found. Any thread.
    bool isUrlValidForBatch(const ns::URL& url, unsigned* fileType) const;
    bool urlAlreadyAdded(const ns::URL& url) const;
    void urlSelected(const ns::Notification& notification);

    // The two stages of an add pass.
    void parseURLsAndBrackets(const URLList& urls, bool includeSubfolders);
    void parseUrls(const URLList& urls, bool includeSubfolders, Completion callback);
    // The grouping stage: the base class groups nothing and calls the completion on the main queue.
    virtual void parseBracketsWithCompletion(Completion completion);

    // Bracket edits, which the product subclass carries out.
    virtual void moveURL(const ns::URL&, size_t /*toBracket*/) {}
    virtual void createBracketAbove(size_t, const ns::URL&) {}
    virtual void createBracketBelow(size_t, const ns::URL&) {}
    virtual void removeURLsFromBrackets(const URLList&) {}

    virtual void notifyDelegateBatchPreviewModelDidChange();
    void notifyDelegateBatchPreviewModelDidFinishLoadURLs();
    void notifyDelegateBatchPreviewModelDidFinishParseBrackets();

protected:
    // The brackets are the subclass's; both lists share this lock, and nothing is called while
    // it is held.
    mutable std::mutex listsLock_;
    // Empties the subclass's brackets; called with listsLock_ held.
    virtual void clearBracketsLocked() {}
    std::shared_ptr<VXBatchPreviewModelDelegate> delegate() const { return delegate_.lock(); }
    void setParsingBrackets(bool on) { parsingBrackets_ = on; }
    // Keeps `self` alive for a block on another thread and lets go of it on the main queue, so
    // the model is never destroyed on one of its own queues.
    static void releaseOnMainQueue(std::shared_ptr<VXBatchPreviewModel> self);

private:
    ns::OperationQueue& urlParsingQueue();
    void collectFolder(const std::string& folder, bool includeSubfolders, URLList& collected) const;

    std::weak_ptr<VXBatchPreviewModelDelegate> delegate_;
    std::vector<ns::URL> mutableURLs_;
    std::set<std::string> mutableSelectedURLs_;
    std::shared_ptr<ns::OperationQueue> urlParsingQueue_;
    ns::Observation selectionObservation_;
    bool useBrackets_ = false;
    bool isToneMappingOn_ = false;
    bool parsingURLs_ = false;
    bool parsingBrackets_ = false;
    std::atomic<bool> cancelParsing_{false};
};
