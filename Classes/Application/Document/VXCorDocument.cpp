/*
 * Loads a set of exposure brackets, or the plain original when there are none, and saves and
 * restores that set with its merge options. The bracket list drives the rest: storing a different
 * list starts a sort on a background queue, whose exposure values come back over the main queue
 * into the table that evForURL reads. Loading checks the files first and goes to the load mode
 * when the check fails; the end of a mode transition then deals with a document left without a
 * processor. The background work holds the document weakly, so an answer for a closed document is
 * dropped.
 */
#include "Classes/Application/Document/VXCorDocument.h"

#include "Classes/Application/Document/VXDocumentViews.h"
#include "Classes/Common/VXCorValidateURLs.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/Service/Services/VXModes.h"
#include "HelperProjects/VXPSPluginLauncher/VXPSPluginsHelper.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRSettings.h"

VXCorDocument::VXCorDocument() = default;
VXCorDocument::~VXCorDocument() = default;

void VXCorDocument::setBracketURLs(const std::vector<ns::URL>& urls) {
    // The comparison includes the order: the same files rearranged count as a new list and are
    // sorted again.
    if (urls == bracketURLs_) return;
    bracketURLs_ = urls;
    sortURLsByEvs();
}

std::shared_ptr<VXHDRSettingsProtocol> VXCorDocument::hdrSettings() {
    // An injected object of another type casts to null, and the next call then tries again.
    if (!hdrSettings_)
        hdrSettings_ = std::dynamic_pointer_cast<VXHDRSettingsProtocol>(
            VXInjectorService::makeInstanceByProtocol(VXHDRSettingsProtocol::protocolName));
    return hdrSettings_;
}

std::optional<float> VXCorDocument::evForURL(const ns::URL& url) const {
    const auto it = urlsEVsDic_.find(url.path());
    // Keys are the brackets' own paths, not those of their cached copies. A path outside the last
    // stored sort gives nullopt, as does every path before the first answer.
    return it == urlsEVsDic_.end() ? std::nullopt : std::optional<float>(it->second);
}

void VXCorDocument::configureImageProcessor() {
    VXDocument::configureImageProcessor();
    if (auto hdr = std::dynamic_pointer_cast<VXHDRImageProcessorProtocol>(imageProcessor())) hdr->setHdrSettings(hdrSettings());
}

std::vector<int64_t> VXCorDocument::pluginMenuTags() {
    std::vector<int64_t> tags = {VXMenuItemPluginVelmora,  VXMenuItemPluginSeparator, VXMenuItemPluginVividor,
                                 VXMenuItemPluginChromell, VXMenuItemPluginMendrix,   VXMenuItemPluginGlintfold,
                                 VXMenuItemPluginSharplet, VXMenuItemPluginHushlen,   VXMenuItemPluginSeparator};
    // The recent row brings its own separator, so without recent filters no two separators meet:
    // 10 tags then, 12 with them.
    if (!VXPSPluginsHelper::recentPluginsInfo().empty()) {
        tags.push_back(VXMenuItemPluginRecent);
        tags.push_back(VXMenuItemPluginSeparator);
    }
    tags.push_back(VXMenuItemPluginOther);
    return tags;
}

std::vector<ns::URL> VXCorDocument::urlsToLoad() {
    std::vector<ns::URL> urls;
    if (bracketURLs_.empty()) {
        const auto original = originalImageURL();
        if (!original) return urls;
        const ns::URL cached = cachedUrlForPath(original->path());
        // An empty cached URL means the original is loaded from its own place.
        urls.push_back(cached.isEmpty() ? *original : cached);
        return urls;
    }
    for (const ns::URL& url : bracketURLs_) urls.push_back(cachedUrlForPath(url.path()));
    return urls;
}

std::vector<std::string> VXCorDocument::sourcePhotoPaths() const {
    std::vector<std::string> paths = VXDocument::sourcePhotoPaths();
    // Adds the original bracket paths rather than the cached ones; exportToImage passes the result
    // to the save panel.
    for (const ns::URL& url : bracketURLs_) paths.push_back(url.path());
    return paths;
}

void VXCorDocument::loadDocument() {
    if (!VXCorValidateURLs::validateURLs(urlsToLoad())) {
        transitToLoadMode();
        return;
    }
    VXDocument::loadDocument();
}

void VXCorDocument::showLoadingProgress() {
    views().beginProgress(currentWindow(), VXSLocalization::localizedStringForKey("Loading..."), true);
}

void VXCorDocument::hideProgress() { views().endProgress(currentWindow(), true); }

ns::Dictionary VXCorDocument::additionalProperties() {
    ns::Dictionary properties;
    ns::Array paths;
    for (const ns::URL& url : bracketURLs_) paths.emplace_back(url.path());
    properties[kBracketsPathsKey] = paths;
    // The getter makes the settings when there are none yet, so a document whose options were
    // never opened still writes its settings.
    if (auto settings = hdrSettings()) properties[kHDRSettingsKey] = settings->dictionaryRepresentation();
    return properties;
}

// Missing or mistyped entries are tolerated: a path that is no string is skipped, and absent
// settings are read from an empty dictionary. The bracket list is stored last, and a list equal to
// the current one starts no sort.
void VXCorDocument::readAddtionalPropertiesInfo(const ns::Dictionary& info) {
    std::vector<std::string> paths;
    if (const ns::Value* stored = ns::find(info, kBracketsPathsKey); stored && stored->asArray())
        for (const ns::Value& p : *stored->asArray())
            if (p.asString()) paths.push_back(*p.asString());
    auto& plugin = VXSPluginModeManager::sharedManager();
    // A host hands over the pictures it wants edited, whatever the package remembers.
    if (plugin.isPluginMode()) paths = plugin.HDRPaths().empty() ? std::vector<std::string>{plugin.imagePath()} : plugin.HDRPaths();
    const ns::Value* settings = ns::find(info, kHDRSettingsKey);
    hdrSettings_ = VXHDRSettings::hdrSettingsFromDictionaryRepresentation(
        settings && settings->asDictionary() ? *settings->asDictionary() : ns::Dictionary{});
    std::vector<ns::URL> urls;
    for (const std::string& p : paths) urls.push_back(ns::URL::fileURLWithPath(p));
    setBracketURLs(urls);
}

void VXCorDocument::sortURLsByEvs() {
    // Returning before the counter keeps a sort that never runs from being counted as started.
    if (bracketURLs_.empty()) return;
    ++sortsStarted_;
    std::vector<std::string> cached;
    std::map<std::string, ns::URL> original;
    for (const ns::URL& url : bracketURLs_) {
        const ns::URL copy = cachedUrlForPath(url.path());
        cached.push_back(copy.path());
        // The sorter sees cached paths while the table is keyed by the originals, so this map
        // leads back: if /c/1 is the copy of /p/a.jpg and gets -2, the table stores -2 under
        // /p/a.jpg.
        original.emplace(copy.path(), url);
    }
    const std::weak_ptr<VXDocument> weak = selfPointer();
    // The sorter is fetched here, on the calling thread, and the lists are captured by value, so
    // later changes to the brackets don't reach a running sort.
    ns::DispatchQueue::global().async([cached, original, weak, sort = views().pathsSorter()] {
        std::optional<std::vector<std::string>> sorted;
        std::optional<std::vector<double>> evs;
        // The callback fills locals by reference and they are read right after, so the sorter has
        // to answer before it returns.
        if (sort)
            sort(cached, [&](const auto& paths, const auto& values) {
                sorted = paths;
                evs = values;
            });
        ns::MainQueue::async([sorted, evs, original, weak] {
            auto self = std::dynamic_pointer_cast<VXCorDocument>(weak.lock());
            if (!self) return;
            std::map<std::string, float> table;
            // With no sorter, no answer or lists of unequal length the table ends up empty, yet
            // the answer is counted, so waiting on the counter ends. Only the values are kept;
            // bracketURLs_ stays in the order it was given.
            if (sorted && evs && sorted->size() == evs->size())
                for (size_t i = 0; i < sorted->size(); ++i)
                    if (const auto it = original.find((*sorted)[i]); it != original.end())
                        table[it->second.path()] = float((*evs)[i]);
            self->urlsEVsDic_ = table;
            ++self->sortsAnswered_;
        });
    });
}

void VXCorDocument::transitToLoadMode() {
    auto state = appState();
    if (!state) return;
    // A transition already under way is released with its label instead of a second one being
    // started on top of it.
    if (state->currentMode() == VXModeTransit)
        state->transitRelease(vxTransitLabel());
    else
        state->transitStartWithRelease(VXModeLoad);
}

void VXCorDocument::appTransitEnd(const ns::Notification& notification) {
    const ns::Value* from = ns::find(notification.userInfo, kVXFromMode);
    const ns::Value* to = ns::find(notification.userInfo, kVXToMode);
    const VXMode source = from ? VXMode(from->integerValue()) : VXModeUnknown;
    const VXMode target = to ? VXMode(to->integerValue()) : VXModeUnknown;
    // A refused set never got a processor: the load it left behind ends on the start screen.
    if (source != VXModeUnknown && target == VXModeHand && !imageProcessor() && originalImageURL()) {
        if (auto state = appState()) state->transitStartWithRelease(VXModeLoad);
        return;
    }
    VXDocument::appTransitEnd(notification);
}

void VXCorDocument::reactionVXUIIdCreateHDR(const ns::Value& object) {
    const auto request = object.objectAs<VXHDRMergeRequest>();
    // An object that carries no merge request opens the merge with a default one.
    views().openHDRMerge(request ? *request : VXHDRMergeRequest{});
}

void VXCorDocument::reactionVXUIIdCancelHDR(const ns::Value&) {
    auto& plugin = VXSPluginModeManager::sharedManager();
    if (plugin.isPluginMode()) {
        plugin.cancelEditImage();
        return;
    }
    if (auto state = appState()) state->transitStartWithRelease(VXModeLoad);
}

VX_REGISTER_CLASS(VXCorDocument)
