/*
 * Gathers the choices for an image export and hands them out as plain values. The constructor
 * takes no metadata or image size, so the factories or initializeWithMetadata supply them, and
 * addViewToSavePanel ties the view to a panel. User input comes in through the action methods; the
 * export then reads the getters. Those getters and the actions share the controls and the private
 * state below, so a value read before a later action may no longer be current.
 */
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <Platform/ImageIO/Properties.h>

#include "Classes/Application/UserStories/VXExportOptionsSizeTextField.h"
#include "Classes/Common/Formatters/VXUnsignedIntegerFormatter.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/VXServices/Qt/VXSSliderView.h"
#include "Platform/VXServices/Qt/VXSView.h"

namespace ns {
// A forward declaration is enough for the shared and weak pointers below; code that calls the
// panel needs its full definition.
class SavePanel;
}

// Remembered export choices (standard defaults).
inline constexpr const char* kPreviousExportImageTypeKey = "PreviousExportImageTypeKey";
// The text, not the constant's name, identifies the stored entry: changing it loses choices saved
// earlier. The image type's text above has no leading k while the others do, so never build a text
// from its constant's name.
inline constexpr const char* kPreviousExportColorSpaceKey = "kPreviousExportColorSpaceKey";
inline constexpr const char* kPreviousExportQualityKey = "kPreviousExportQualityKey";
inline constexpr const char* kPreviousExportCompressionKey = "kPreviousExportCompressionKey";
inline constexpr const char* kPreviousExportDepthKey = "kPreviousExportDepthKey";
inline constexpr const char* kPreviousExportResolutionKey = "kPreviousExportResolutionKey";
inline constexpr const char* kPreviousExportResolutionUnitKey = "kPreviousExportResolutionUnitKey";
inline constexpr const char* kPreviousExportSharpenLevelKey = "kPreviousExportSharpenLevelKey";
inline constexpr const char* kPreviousExportDimensionTypeKey = "kPreviousExportDimensionTypeKey";
// Long side, short side and dimensions each have their own entry, so storing one leaves the others
// as they were.
inline constexpr const char* kPreviousExportLongSideKey = "kPreviousExportLongSideKey";
inline constexpr const char* kPreviousExportShortSideKey = "kPreviousExportShortSideKey";
inline constexpr const char* kPreviousExportDimensionsSizeKey = "kPreviousExportDimensionsSizeKey";

// The options shown below the export's save panel: file type, colour space, quality, TIFF
// compression, depth and resolution, output sharpening and resizing. Every choice is
// remembered and restored the next time. Pop-up entries keep their order and tags; their
// titles are stored, so they never change.
class VXExportOptionsView : public VXSView {
public:
    // Null when no view can be made. The caller owns the view.
    static VXExportOptionsView* exportOptionsViewWithMetadata(const imageio::Dictionary& metadata,
                                                              const std::optional<std::string>& saveType, int64_t depth,
                                                              int64_t imageWidth, int64_t imageHeight);
    // The preset index sits before the width, and all four numbers are int64_t, so a wrong order
    // still compiles. With 16, 4000, 3000 the overload above takes depth 16 and size 4000 x 3000;
    // with 16, 4000, 3000, 2 this one takes preset 4000, width 3000 and height 2.
    static VXExportOptionsView* exportOptionsViewWithMetadata(const imageio::Dictionary& metadata,
                                                              const std::optional<std::string>& saveType, int64_t depth,
                                                              int64_t denoisePresetIndex, int64_t imageWidth,
                                                              int64_t imageHeight);
    explicit VXExportOptionsView(QWidget* parent = nullptr);

    void initializeWithMetadata(const imageio::Dictionary& metadata, const std::optional<std::string>& type,
                                int64_t depth, int64_t denoisePresetIndex, int64_t imageWidth, int64_t imageHeight);
    // The accessory of the panel, which then allows only the chosen type.
    void addViewToSavePanel(const std::shared_ptr<ns::SavePanel>& panel);

    // ---- what the export reads ----
    const std::string& type() const { return type_; }
    int64_t depth() const;
    // The position in the pop-up, not an entry's tag. Qt gives -1 when nothing is selected, so
    // check for that before using it as an array index. The pop-up must already exist.
    int64_t colorSpaceIndex() const { return colorSpacePopUpButton_->currentIndex(); }
    uint64_t sharpenLevel() const;
    uint64_t resizeType() const;
    ns::Size constrainingSize() const;
    ns::Size newSize() const;
    // Carries the current depth.
    const imageio::Dictionary& imageProperties();
    int64_t denoisePresetIndex() const { return 0; }
    const imageio::Dictionary& metadata() const { return metadata_; }
    uint64_t previousResizeType() const { return previousResizeType_; }
    double tiffResolutionValue() const { return tiffResolutionValue_; }
    double imageResolutionValue() const { return imageResolutionValue_; }

    // ---- actions ----
    void typeDidChange(QComboBox* sender);
    // The class has no Q_OBJECT, so connect these actions by member pointer or lambda; a SLOT()
    // string would not find them.
    void compressionDidChange();
    void depthDidChange();
    void resolutionUnitDidChange();
    void resizePopupChangedValue();
    void sharpenPopupChangedValue();
    void qualityDidChange(double value);
    void controlTextDidChange(QLineEdit* field);
    // Stores the size values of the mode shown.
    void saveButtonPushed();

    // ---- controls ----
    QComboBox* popUpButton() const { return popUpButton_; }
    // The getters are const but return pointers to non-const controls, so a caller can change a
    // control even through a const view.
    QStackedWidget* tabView() const { return tabView_; }
    QComboBox* colorSpacePopUpButton() const { return colorSpacePopUpButton_; }
    VXSSliderView* qualitySlider() const { return qualitySlider_; }
    QComboBox* compressionPopUpButton() const { return compressionPopUpButton_; }
    QComboBox* depthPopUpButton() const { return depthPopUpButton_; }
    QLineEdit* resolutionTextField() const { return resolutionTextField_; }
    QComboBox* resolutionUnitsPopupButton() const { return resolutionUnitsPopupButton_; }
    QComboBox* sharpenLevelPopup() const { return sharpenLevelPopup_; }
    QComboBox* dimensionsPopup() const { return dimensionsPopup_; }
    VXExportOptionsSizeTextField* widthTextField() const { return widthTextField_; }
    VXExportOptionsSizeTextField* heightTextField() const { return heightTextField_; }
    const VXUnsignedIntegerFormatter& widthFormatter() const { return widthFormatter_; }
    const VXUnsignedIntegerFormatter& heightFormatter() const { return heightFormatter_; }
    QLabel* xView() const { return xView_; }
    QLabel* sizeLabel() const { return sizeLabel_; }
    QWidget* resizeSharpenContainer() const { return resizeSharpenContainer_; }

    // Whether a size field shows its value as out of range.
    static bool isShownInvalid(const QLineEdit* field);

private:
    imageio::Dictionary& mutableProperties();
    imageio::Dictionary& tiffDictionary();
    void sizeValuesChanged(uint64_t mode);
    void validateWidthAndHeightLabels();
    void fillHeightTextFieldForUserDefaultsKey(const char* key, bool otherwiseApplyOriginWidth);
    void updateSizeTextField(QLineEdit* field);
    void updateDPIMetadata();
    // An absent value and 0 are different arguments here; the same holds for the unit below.
    void changeResolutionValue(std::optional<double> value);
    void changeResolutionUnitValue(std::optional<int64_t> value);
    void limitPanelToType();
    void setFieldColor(QLineEdit* field, bool invalid);

    // Plain pointers that start null. Unlike a QPointer, they do not turn null when a control is
    // deleted, so none may be used after that.
    QComboBox* popUpButton_ = nullptr;
    QStackedWidget* tabView_ = nullptr;
    QComboBox* colorSpacePopUpButton_ = nullptr;
    VXSSliderView* qualitySlider_ = nullptr;
    QComboBox* compressionPopUpButton_ = nullptr;
    QComboBox* depthPopUpButton_ = nullptr;
    QLineEdit* resolutionTextField_ = nullptr;
    QComboBox* resolutionUnitsPopupButton_ = nullptr;
    QComboBox* sharpenLevelPopup_ = nullptr;
    QComboBox* dimensionsPopup_ = nullptr;
    VXExportOptionsSizeTextField* widthTextField_ = nullptr;
    VXExportOptionsSizeTextField* heightTextField_ = nullptr;
    // Held by value, one per field, so width and height can have different limits.
    VXUnsignedIntegerFormatter widthFormatter_;
    VXUnsignedIntegerFormatter heightFormatter_;
    QLabel* xView_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
    QWidget* resizeSharpenContainer_ = nullptr;

    // A dictionary of the view's own, so metadata() does not depend on the caller's one staying
    // alive.
    imageio::Dictionary metadata_;
    // Optional, so "not made yet" and "made but empty" are separate states; test it before
    // dereferencing.
    std::optional<imageio::Dictionary> imageProperties_;
    std::string type_;
    // Both sides start at 0, so any ratio between them needs a real image size first.
    int64_t origWidth_ = 0;
    int64_t origHeight_ = 0;
    uint64_t previousResizeType_ = 0;
    double tiffResolutionValue_ = 0;
    double imageResolutionValue_ = 0;
    // Weak, so the view does not keep its panel alive. Lock it for each use and expect null once
    // the panel is gone.
    std::weak_ptr<ns::SavePanel> panel_;
};
