/*
 * Keeps the list of input images and the set of selected ones, and fills the list from files and
 * folders on a background queue. parseURLsAndBrackets raises the reading flag and queues a pass;
 * the pass checks each entry, walks folders, appends its finds in one step and sends the
 * completion to the main queue, where the flags change and the delegate is told. listsLock_ guards
 * the lists, which the main thread and the parsing queue share. Blocks hold the model weakly, so a
 * pending one does not keep it alive.
 */
#include "Classes/Application/UserStories/BatchProcessing/VXBatchPreviewModel.h"

#include <algorithm>
#include <filesystem>

#include "Classes/Application/UserStories/BatchProcessing/VXBatchHelper.h"
#include "Classes/Common/VXCommonHelper.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/ImageIO/ImageSource.h"
#include "VXCore/Utils/VXImageUtils.h"

VX_REGISTER_CLASS(VXBatchPreviewModel)

namespace fs = std::filesystem;

namespace {

// ".cache" is hidden, "a.jpg" is not. An empty file name is tested first because it has no first
// character to read.
bool isHidden(const fs::path& p) {
    const std::string name = p.filename().string();
    return !name.empty() && name[0] == '.';
}

}  // namespace

VXBatchPreviewModel::VXBatchPreviewModel() {
    // The observer cannot hold the model: it is removed with it.
    selectionObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
        VXBatchCellSelected, nullptr, [this](const ns::Notification& n) { urlSelected(n); });
}

VXBatchPreviewModel::~VXBatchPreviewModel() {
    // The observer's block uses the raw this pointer, so it is taken away before the rest of the
    // model goes.
    selectionObservation_.remove();
    clearUrlParsingQueue();
}

// Returns a copy made under the lock, because the parsing queue may append while the caller walks
// the result.
VXBatchPreviewModel::URLList VXBatchPreviewModel::URLs() const {
    std::lock_guard lock(listsLock_);
    return mutableURLs_;
}

VXBatchPreviewModel::URLList VXBatchPreviewModel::selectedURLs() const {
    std::lock_guard lock(listsLock_);
    std::vector<ns::URL> out;
    for (const std::string& text : mutableSelectedURLs_) out.push_back(ns::URL::URLWithString(text));
    return out;
}

void VXBatchPreviewModel::addURLs(const std::vector<ns::URL>& urls, bool includeSubfolders) {
    parseURLsAndBrackets(urls, includeSubfolders);
}

// The lock covers just the two edits. It is released before the delegate is told, since the
// delegate reads URLs(), which takes the same lock. Each entry equal to one of the given URLs
// goes, duplicates included.
void VXBatchPreviewModel::removeURLs(const std::vector<ns::URL>& urls) {
    {
        std::lock_guard lock(listsLock_);
        for (const ns::URL& url : urls) mutableSelectedURLs_.erase(url.absoluteString());
        std::erase_if(mutableURLs_, [&](const ns::URL& u) { return std::find(urls.begin(), urls.end(), u) != urls.end(); });
    }
    removeURLsFromBrackets(urls);
    notifyDelegateBatchPreviewModelDidChange();
}

// Runs later on the main queue and does nothing if the model has gone by then. The callback is
// made after the lock is released, for the delegate reads the list again.
void VXBatchPreviewModel::clearPhotos() {
    std::weak_ptr<VXBatchPreviewModel> weak = weak_from_this();
    ns::MainQueue::async([weak] {
        const auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard lock(self->listsLock_);
            self->mutableURLs_.clear();
            self->clearBracketsLocked();
        }
        self->notifyDelegateBatchPreviewModelDidChange();
    });
}

void VXBatchPreviewModel::cancelProcessingAndClearPhotos() {
    cancelParsing_ = true;
    if (!parsingBrackets_ && !parsingURLs_) clearPhotos();
}

void VXBatchPreviewModel::clearUrlParsingQueue() {
    if (!urlParsingQueue_) return;
    // Suspending first keeps waiting passes from starting while they are cancelled. The queue is
    // resumed so that it can finish and be destroyed.
    urlParsingQueue_->setSuspended(true);
    urlParsingQueue_->cancelAllOperations();
    urlParsingQueue_->setSuspended(false);
    // The queue waits for a walk under way when it goes: let that wait happen off this thread.
    ns::DispatchQueue::global().async([queue = std::move(urlParsingQueue_)]() mutable { queue.reset(); });
    urlParsingQueue_.reset();
}

// Made on demand, so a read after clearUrlParsingQueue gets a new queue.
ns::OperationQueue& VXBatchPreviewModel::urlParsingQueue() {
    if (!urlParsingQueue_) urlParsingQueue_ = std::make_shared<ns::OperationQueue>("urlParsingQueue");
    return *urlParsingQueue_;
}

// The result and the kind together tell the caller what happened. A missing file, a foreign
// extension or a broken image gives false with Invalid, which parseUrls reports to the delegate. A
// package gives false with Folder and an image already listed gives false with Image; both are
// skipped without a report.
bool VXBatchPreviewModel::isUrlValidForBatch(const ns::URL& url, unsigned* fileType) const {
    unsigned scratch = FileTypeInvalid;
    unsigned& kind = fileType ? *fileType : scratch;
    kind = FileTypeInvalid;
    const std::string path = url.path();
    // The error_code form reports a failed lookup through ec instead of throwing.
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) return false;
    if (fs::is_directory(status)) {
        kind = FileTypeFolder;
        return !VXBatchHelper::isPackageAtPath(path);
    }
    const std::vector<std::string> extensions = VXCommonHelper::imageExtensions();
    if (std::find(extensions.begin(), extensions.end(), VXBatchHelper::lowercaseExtension(url)) == extensions.end()) return false;
    // Checked before the file is opened, which spares reading an image that is already in the
    // list.
    if (urlAlreadyAdded(url)) {
        kind = FileTypeImage;
        return false;
    }
    const auto source = VXImageUtils::imageSourceForImageAtPath(path);
    if (!source || source->status() != imageio::ImageSource::Status::Complete) return false;
    kind = FileTypeImage;
    if (const auto properties = source->copyProperties(0)) {
        const imageio::Value* model = properties->find(imageio::key::ColorModel);
        // The kind was set to Image above, so it has to go back to Invalid for the refusal to be
        // reported. An image without properties or a colour model passes.
        if (model && (model->string() == "CMYK" || model->string() == "Lab")) {
            kind = FileTypeInvalid;
            return false;
        }
    }
    return true;
}

// Compares paths, not whole URLs. It takes listsLock_ itself, so it is called with the lock free.
bool VXBatchPreviewModel::urlAlreadyAdded(const ns::URL& url) const {
    const std::string path = url.path();
    std::lock_guard lock(listsLock_);
    return std::any_of(mutableURLs_.begin(), mutableURLs_.end(), [&](const ns::URL& u) { return u.path() == path; });
}

// Records the selection by URL text. selectedURLs() turns it back into URLs, from which the grid
// restores its selection after a reload.
void VXBatchPreviewModel::urlSelected(const ns::Notification& notification) {
    const ns::Value* selected = ns::find(notification.userInfo, "selected");
    const ns::Value* url = ns::find(notification.userInfo, "url");
    if (!selected || !url || !url->asString()) return;
    std::lock_guard lock(listsLock_);
    if (selected->boolValue())
        mutableSelectedURLs_.insert(*url->asString());
    else
        mutableSelectedURLs_.erase(*url->asString());
}

void VXBatchPreviewModel::parseURLsAndBrackets(const std::vector<ns::URL>& urls, bool includeSubfolders) {
    // Set here and not just on the queue, so a caller that checks right after addURLs already
    // finds a read under way.
    parsingURLs_ = true;
    std::weak_ptr<VXBatchPreviewModel> weak = weak_from_this();
    const Completion callback = [weak] {
        const auto self = weak.lock();
        if (!self) return;
        // Raised before parsingURLs_ falls, so the two flags are never both down between the URL
        // pass and the bracket pass.
        self->parsingBrackets_ = true;
        self->parsingURLs_ = false;
        self->notifyDelegateBatchPreviewModelDidChange();
        self->notifyDelegateBatchPreviewModelDidFinishLoadURLs();
        self->parseBracketsWithCompletion([weak] {
            const auto model = weak.lock();
            if (!model) return;
            model->parsingBrackets_ = false;
            model->notifyDelegateBatchPreviewModelDidChange();
            model->notifyDelegateBatchPreviewModelDidFinishParseBrackets();
        });
    };
    // Handed to the serial parsing queue straight from here: a hop through a concurrent queue
    // first could swap the passes of two quick calls.
    parseUrls(urls, includeSubfolders, callback);
}

void VXBatchPreviewModel::parseUrls(const std::vector<ns::URL>& urls, bool includeSubfolders, Completion callback) {
    std::weak_ptr<VXBatchPreviewModel> weak = weak_from_this();
    urlParsingQueue().addOperationWithBlock([weak, urls, includeSubfolders, callback] {
        auto self = weak.lock();
        if (!self) return;
        // Matters for two quick calls. The first pass's completion lowers the flag while the
        // second still has to run; this block, queued as the second starts, raises it again until
        // its own completion.
        ns::MainQueue::async([weak] {
            if (const auto model = weak.lock()) model->parsingURLs_ = true;
        });
        std::vector<ns::URL> collected;
        for (const ns::URL& url : urls) {
            // Entries that fail the size check are skipped without a report to the delegate.
            if (!VXBatchHelper::validateSizeForPath(url.path())) continue;
            unsigned kind = FileTypeInvalid;
            const bool valid = self->isUrlValidForBatch(url, &kind);
            if (valid && kind == FileTypeImage) {
                collected.push_back(url);
            } else if (valid && kind == FileTypeFolder) {
                self->collectFolder(url.path(), includeSubfolders, collected);
            } else if (!valid && kind == FileTypeInvalid) {
                // Called on the parsing queue, so the delegate has to move any interface work to
                // the main queue itself.
                if (const auto delegate = self->delegate()) delegate->batchPreviewModel(*self, url.path());
            }
        }
        {
            // The finds are gathered without the lock, because checking an entry takes it.
            // Appending them in one go means a reader sees the list either before or after the
            // pass.
            std::lock_guard lock(self->listsLock_);
            self->mutableURLs_.insert(self->mutableURLs_.end(), collected.begin(), collected.end());
        }
        // Queued after the append, so the delegate finds the new URLs when it reloads.
        if (callback) ns::MainQueue::async(callback);
        // This may be the last reference. Handing it over makes the model's destructor run on the
        // main queue instead of inside its own parsing queue.
        releaseOnMainQueue(std::move(self));
    });
}

// Adds the acceptable images of one folder to collected. Entries that fail a check are dropped
// silently, unlike files named directly by the user.
void VXBatchPreviewModel::collectFolder(const std::string& folder, bool includeSubfolders, std::vector<ns::URL>& collected) const {
    std::error_code ec;
    std::vector<fs::path> entries;
    if (includeSubfolders) {
        // A folder that cannot be opened sets ec, which ends the loop before its first round and
        // leaves the result empty.
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            const fs::path p = it->path();
            std::error_code dirError;
            const bool directory = it->is_directory(dirError);
            if (isHidden(p) || (directory && VXBatchHelper::isPackageAtPath(p.string()))) {
                // Skipping the entry alone would still walk its children: without this call,
                // images inside ".cache" or a package would be collected.
                if (directory) it.disable_recursion_pending();
                continue;
            }
            entries.push_back(p);
        }
    } else {
        for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
             it.increment(ec))
            if (!isHidden(it->path())) entries.push_back(it->path());
    }
    // Directory order is whatever the file system gives; the list reads better in name order.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& p : entries) {
        const ns::URL url = ns::URL::fileURLWithPath(p.string());
        if (!VXBatchHelper::validateSizeForPath(p.string())) continue;
        unsigned kind = FileTypeInvalid;
        // Subfolders are among the entries in both modes. They pass the check as Folder and are
        // left out by the test for Image.
        if (isUrlValidForBatch(url, &kind) && kind == FileTypeImage) collected.push_back(url);
    }
}

// Reads nothing itself; the completion runs in a later turn of the main queue, after the caller's
// block has returned.
void VXBatchPreviewModel::parseBracketsWithCompletion(Completion completion) {
    if (completion) ns::MainQueue::async(std::move(completion));
}

void VXBatchPreviewModel::notifyDelegateBatchPreviewModelDidChange() {
    if (const auto d = delegate()) d->batchPreviewModelDidChange(*this);
}

void VXBatchPreviewModel::notifyDelegateBatchPreviewModelDidFinishLoadURLs() {
    if (const auto d = delegate()) d->batchPreviewModelDidFinishLoadURLs(*this);
}

void VXBatchPreviewModel::notifyDelegateBatchPreviewModelDidFinishParseBrackets() {
    if (const auto d = delegate()) d->batchPreviewModelDidFinishParseBrackets(*this);
}

void VXBatchPreviewModel::releaseOnMainQueue(std::shared_ptr<VXBatchPreviewModel> self) {
    ns::MainQueue::async([self = std::move(self)]() mutable { self.reset(); });
}
