#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"
#include "Platform/VXClasses/VXObject.h"

// The options of one HDR merge as the merge dialog, documents and batch work hand them on.
class VXHDRSettingsProtocol {
public:
    static constexpr const char* protocolName = "VXHDRSettingsProtocol";
    virtual ~VXHDRSettingsProtocol() = default;

    virtual bool alignment() const = 0;
    virtual void setAlignment(bool v) = 0;
    virtual bool ghostReduction() const = 0;
    virtual void setGhostReduction(bool v) = 0;
    virtual int64_t ghostRefImageIdx() const = 0;
    virtual void setGhostRefImageIdx(int64_t v) = 0;
    virtual int64_t ghostAmount() const = 0;
    virtual void setGhostAmount(int64_t v) = 0;
    virtual bool colorDenoise() const = 0;
    virtual void setColorDenoise(bool v) = 0;
    virtual bool chromaticAbberationReduction() const = 0;
    virtual void setChromaticAbberationReduction(bool v) = 0;
    virtual bool singleImageToneMapping() const = 0;
    virtual void setSingleImageToneMapping(bool v) = 0;
    virtual bool fullOpen() const = 0;
    virtual void setFullOpen(bool v) = 0;

    virtual ns::Dictionary dictionaryRepresentation() const = 0;
};

// The key of the dictionary form inside the archived form.
extern const char* const kVXHDRSettingsDictionaryRepresentationKey;

// Merge options with a dictionary form (kept by documents), an archived form (a property list
// holding the dictionary form under one key), and one stored copy in the application-group
// container that carries the user's last choice of single-image tone mapping between launches.
class VXHDRSettings : public VXHDRSettingsProtocol, public VXObject {
public:
    VXHDRSettings() = default;

    static std::shared_ptr<VXHDRSettings> defaultSettings();
    // The defaults with the stored copy's single-image tone mapping; the defaults alone when it is
    // missing or unreadable. The copy's other fields are defaults of the time it was written, not
    // choices, so they are not read back.
    static std::shared_ptr<VXHDRSettings> storedSettings();
    static std::shared_ptr<VXHDRSettings> hdrSettingsFromDictionaryRepresentation(const ns::Dictionary& dictionary);
    // "<container>/hdrSettings"; nothing when there is no container folder.
    static std::optional<std::string> filePath();

    // Keeps only the single-image tone mapping choice, every other option at its default. A
    // failed write is ignored.
    void store() const;
    ns::Dictionary dictionaryRepresentation() const override;
    // Nothing gives the defaults; a missing key reads as off or 0, not as its default.
    void setupWithDictionaryRepresentation(const std::optional<ns::Dictionary>& dictionary);
    void setupDefaultSettings();

    // The archived form and back (nothing or a foreign value under the key gives the defaults).
    ns::Dictionary encodeWithCoder() const;
    static std::shared_ptr<VXHDRSettings> initWithCoder(const ns::Dictionary& archive);

    bool alignment() const override { return alignment_; }
    void setAlignment(bool v) override { alignment_ = v; }
    bool ghostReduction() const override { return ghostReduction_; }
    void setGhostReduction(bool v) override { ghostReduction_ = v; }
    int64_t ghostRefImageIdx() const override { return ghostRefImageIdx_; }
    void setGhostRefImageIdx(int64_t v) override { ghostRefImageIdx_ = v; }
    int64_t ghostAmount() const override { return ghostAmount_; }
    void setGhostAmount(int64_t v) override { ghostAmount_ = v; }
    bool colorDenoise() const override { return colorDenoise_; }
    void setColorDenoise(bool v) override { colorDenoise_ = v; }
    bool chromaticAbberationReduction() const override { return chromaticAbberationReduction_; }
    void setChromaticAbberationReduction(bool v) override { chromaticAbberationReduction_ = v; }
    bool singleImageToneMapping() const override { return singleImageToneMapping_; }
    void setSingleImageToneMapping(bool v) override { singleImageToneMapping_ = v; }
    bool fullOpen() const override { return fullOpen_; }
    void setFullOpen(bool v) override { fullOpen_ = v; }

private:
    // Hand-held brackets, the commonest kind, come out doubled without it; on a tripod set it
    // finds nothing to move and crops nothing.
    bool alignment_ = true;
    bool ghostReduction_ = false;
    int64_t ghostRefImageIdx_ = 0;
    int64_t ghostAmount_ = 0;
    bool colorDenoise_ = true;
    bool chromaticAbberationReduction_ = false;
    bool singleImageToneMapping_ = true;
    bool fullOpen_ = false;
};
