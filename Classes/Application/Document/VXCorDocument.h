#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Common/VXCorMainModelProtocol.h"
#include "Platform/Foundation/Value.h"

class VXHDRSettingsProtocol;

// This product's document: a merge of bracketed exposures. It holds the bracket files and the
// merge options, gets an HDR processor, checks the set again before loading it, keeps each
// bracket's exposure value for the merge dialog and the bracket menus, and answers the dialog's
// Create and Cancel. Main thread, apart from the exposure sort.
class VXCorDocument : public VXDocument, public VXCorMainModelProtocol {
public:
    VXCorDocument();
    ~VXCorDocument() override;

    const std::vector<ns::URL>& bracketURLs() const { return bracketURLs_; }
    // A different list is stored and sorted by exposure in the background.
    void setBracketURLs(const std::vector<ns::URL>& urls);
    // Made through the injector on first use.
    std::shared_ptr<VXHDRSettingsProtocol> hdrSettings();
    void setHdrSettings(const std::shared_ptr<VXHDRSettingsProtocol>& settings) { hdrSettings_ = settings; }
    const std::map<std::string, float>& urlsEVsDic() const { return urlsEVsDic_; }
    std::optional<float> evForURL(const ns::URL& url) const;
    // Whether the last exposure sort has been stored (tests wait for it).
    uint64_t sortsAnswered() const { return sortsAnswered_; }
    uint64_t sortsStarted() const { return sortsStarted_; }

    VXProtocol imageProcessorConcreteProtocol() const override { return "VXHDRImageProcessorProtocol"; }
    void configureImageProcessor() override;
    std::vector<ns::URL> urlsToLoad() override;
    std::vector<std::string> sourcePhotoPaths() const override;
    void loadDocument() override;
    void showLoadingProgress() override;
    void hideProgress() override;

    // The package's extra entries: the bracket paths in order and the settings' dictionary form.
    ns::Dictionary additionalProperties();
    void readAddtionalPropertiesInfo(const ns::Dictionary& info);

    void sortURLsByEvs();
    void transitToLoadMode();
    void reactionVXUIIdCreateHDR(const ns::Value& object) override;
    void reactionVXUIIdCancelHDR(const ns::Value& object) override;
    // The plug-ins menu rows of this product, separators as 50: its sibling products, then the
    // filters used last and "Other" (the filters found on the machine, and Open Plugin...).
    std::vector<int64_t> pluginMenuTags() override;

    static constexpr const char* kBracketsPathsKey = "kVXBracketsPaths";
    static constexpr const char* kHDRSettingsKey = "kVXCorDocumentHDRSettingsKey";

protected:
    void appTransitEnd(const ns::Notification& notification) override;

private:
    std::vector<ns::URL> bracketURLs_;
    std::shared_ptr<VXHDRSettingsProtocol> hdrSettings_;
    std::map<std::string, float> urlsEVsDic_;
    uint64_t sortsAnswered_ = 0;
    uint64_t sortsStarted_ = 0;
};
