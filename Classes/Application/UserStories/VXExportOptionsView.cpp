/*
 * Builds the export form, restores the last choices from the user defaults and turns the controls
 * into image properties. A handler stores its choice at once, and those that affect the file's
 * metadata also write it to a private copy of the source metadata. Setting a control from code
 * does not run its handler, so initializeWithMetadata and the other methods call the handlers
 * themselves, in an order that matters. The chosen type decides which tab is visible, which bit
 * depth and DPI apply and which extensions the save panel accepts.
 */
#include "Classes/Application/UserStories/VXExportOptionsView.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "Classes/Application/UserStories/VXExportHelper.h"
#include "Platform/AppKit/Qt/SavePanel.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXServices/VXBatchProcessing.h"

namespace {

constexpr const char* kJPEG = "public.jpeg";
constexpr const char* kJPEG2000 = "public.jpeg-2000";
constexpr const char* kTIFF = "public.tiff";
// Name of the dynamic property that records a field's invalid state, so isShownInvalid need not
// read the style sheet.
constexpr const char* kInvalidProperty = "vxInvalid";

ns::UserDefaults& defaults() { return ns::UserDefaults::standardUserDefaults(); }

// Flushes after each change, so a choice is kept even when the sheet is cancelled later.
void store(const char* key, const ns::Value& value) {
    defaults().setObject(key, value);
    defaults().synchronize();
}

// The tag travels as the item's data. Several choices are stored by title and found again by it,
// so a renamed title makes an earlier stored choice unknown.
QComboBox* popUp(QWidget* parent, std::initializer_list<std::pair<const char*, int>> entries) {
    auto* box = new QComboBox(parent);
    for (const auto& [title, tag] : entries) box->addItem(QString::fromUtf8(title), tag);
    return box;
}

// No selection counts as tag 0.
int64_t tagOf(const QComboBox* box) { return box->currentIndex() < 0 ? 0 : box->currentData().toLongLong(); }

// An unknown title leaves the present selection as it is, so a stale default does no more than get
// ignored.
void selectTitle(QComboBox* box, const std::string& title) {
    const int i = box->findText(QString::fromStdString(title));
    if (i >= 0) box->setCurrentIndex(i);
}

void selectTag(QComboBox* box, int64_t tag) {
    // The tag is searched as an int because popUp stores it as one.
    const int i = box->findData(QVariant::fromValue<int>(int(tag)));
    if (i >= 0) box->setCurrentIndex(i);
}

// The field's whole-number value, as a text field reads one: leading digits, 0 for none.
int64_t integerValue(const QLineEdit* field) {
    bool ok = false;
    const double v = field->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return 0;
    // Clamped before the cast, since converting a double outside the int64_t range is undefined.
    // The cast drops the fraction: "1200.9" gives 1200.
    return int64_t(std::clamp(v, -9.0e18, 9.0e18));
}

// The same limits as the export size uses: 20 becomes 50 and 20000 becomes 15000.
int64_t clampSide(int64_t v) {
    return std::clamp<int64_t>(v, int64_t(VXExportHelper::kMinSide), int64_t(VXExportHelper::kMaxSide));
}

void showValue(QLineEdit* field, int64_t value) { field->setText(QString::number(value)); }

}  // namespace

VXExportOptionsView* VXExportOptionsView::exportOptionsViewWithMetadata(const imageio::Dictionary& metadata,
                                                                        const std::optional<std::string>& saveType,
                                                                        int64_t depth, int64_t imageWidth,
                                                                        int64_t imageHeight) {
    return exportOptionsViewWithMetadata(metadata, saveType, depth, 0, imageWidth, imageHeight);
}

VXExportOptionsView* VXExportOptionsView::exportOptionsViewWithMetadata(const imageio::Dictionary& metadata,
                                                                        const std::optional<std::string>& saveType,
                                                                        int64_t depth, int64_t denoisePresetIndex,
                                                                        int64_t imageWidth, int64_t imageHeight) {
    // Created without a parent, so it belongs to the caller until a widget adopts it.
    auto* view = new VXExportOptionsView();
    view->initializeWithMetadata(metadata, saveType, depth, denoisePresetIndex, imageWidth, imageHeight);
    return view;
}

VXExportOptionsView::VXExportOptionsView(QWidget* parent) : VXSView(parent) {
    setObjectName("VXExportOptionsView");
    auto* form = new QFormLayout;
    popUpButton_ = new QComboBox(this);
    form->addRow(tr("Format:"), popUpButton_);
    // All three entries carry tag 0, so this choice is told apart by index and title. The order
    // must match VXExportHelper::colorSpaceForOptionsViewIndex.
    colorSpacePopUpButton_ = popUp(this, {{"sRGB", 0}, {"Adobe RGB (1998)", 0}, {"ProPhoto RGB", 0}});
    form->addRow(tr("Color Space:"), colorSpacePopUpButton_);

    tabView_ = new QStackedWidget(this);
    // The page order is fixed by typeDidChange: 0 is empty, 1 holds the quality slider, 2 the TIFF
    // options.
    tabView_->addWidget(new QWidget(tabView_));
    auto* qualityTab = new QWidget(tabView_);
    qualitySlider_ = new VXSSliderView(qualityTab);
    qualitySlider_->setTitle(tr("Quality"));
    qualitySlider_->setMinValue(0);
    qualitySlider_->setMaxValue(1);
    {
        // The quality is 0..1 for the writer but read as a percentage.
        auto percent = std::make_shared<ns::NumberFormatter>();
        // A stored quality of 0.85 reads as 85.
        percent->setMultiplier(100.0);
        percent->setMaximumFractionDigits(0);
        qualitySlider_->setNumberFormatter(std::move(percent));
    }
    (new QHBoxLayout(qualityTab))->addWidget(qualitySlider_);
    tabView_->addWidget(qualityTab);
    auto* tiffTab = new QWidget(tabView_);
    auto* tiffForm = new QFormLayout(tiffTab);
    // Tags are the TIFF Compression codes written to the file.
    compressionPopUpButton_ = popUp(tiffTab, {{"None", 1}, {"LZW", 5}, {"ZIP", 8}});
    tiffForm->addRow(tr("Compression:"), compressionPopUpButton_);
    // depth() asks for index 1 and not for the tag, so 16 bits has to stay the second entry.
    depthPopUpButton_ = popUp(tiffTab, {{"8 bits/channel", 8}, {"16 bits/channel", 16}});
    tiffForm->addRow(tr("Bit Depth:"), depthPopUpButton_);
    auto* resolutionRow = new QHBoxLayout;
    resolutionTextField_ = new QLineEdit(tiffTab);
    // Tags are the TIFF ResolutionUnit values.
    resolutionUnitsPopupButton_ = popUp(tiffTab, {{"pixels/cm", 3}, {"pixels/inch", 2}});
    resolutionRow->addWidget(resolutionTextField_);
    resolutionRow->addWidget(resolutionUnitsPopupButton_);
    tiffForm->addRow(tr("Resolution:"), resolutionRow);
    tabView_->addWidget(tiffTab);
    form->addRow(tabView_);

    resizeSharpenContainer_ = new QWidget(this);
    auto* resizeForm = new QFormLayout(resizeSharpenContainer_);
    sharpenLevelPopup_ = popUp(resizeSharpenContainer_, {{"None", 0}, {"Low", 1}, {"Medium", 2}, {"High", 3}});
    resizeForm->addRow(tr("Sharpening:"), sharpenLevelPopup_);
    // The tags equal the resize constants of VXExportHelper; 0 is none of them and keeps the
    // original size.
    dimensionsPopup_ = popUp(resizeSharpenContainer_,
                             {{"Original Size", 0}, {"Long Side", 1}, {"Short Side", 2}, {"Dimensions", 3}});
    resizeForm->addRow(tr("Resize:"), dimensionsPopup_);
    auto* sizeRow = new QHBoxLayout;
    widthTextField_ = new VXExportOptionsSizeTextField(resizeSharpenContainer_);
    xView_ = new QLabel(QStringLiteral("×"), resizeSharpenContainer_);
    heightTextField_ = new VXExportOptionsSizeTextField(resizeSharpenContainer_);
    sizeLabel_ = new QLabel(tr("px"), resizeSharpenContainer_);
    sizeRow->addWidget(widthTextField_);
    sizeRow->addWidget(xView_);
    sizeRow->addWidget(heightTextField_);
    sizeRow->addWidget(sizeLabel_);
    resizeForm->addRow(sizeRow);
    form->addRow(resizeSharpenContainer_);
    setLayout(form);

    // `activated` is sent for the user's choice and not for setCurrentIndex().
    connect(popUpButton_, &QComboBox::activated, this, [this] { typeDidChange(popUpButton_); });
    connect(colorSpacePopUpButton_, &QComboBox::activated, this, [this] { typeDidChange(colorSpacePopUpButton_); });
    connect(compressionPopUpButton_, &QComboBox::activated, this, [this] { compressionDidChange(); });
    connect(depthPopUpButton_, &QComboBox::activated, this, [this] { depthDidChange(); });
    connect(resolutionUnitsPopupButton_, &QComboBox::activated, this, [this] { resolutionUnitDidChange(); });
    connect(dimensionsPopup_, &QComboBox::activated, this, [this] { resizePopupChangedValue(); });
    connect(sharpenLevelPopup_, &QComboBox::activated, this, [this] { sharpenPopupChangedValue(); });
    qualitySlider_->valueDidChangeBlock = [this](double v) { qualityDidChange(v); };
    // `textEdited` is likewise sent for typing and not for setText(). The casts give the list a
    // single element type.
    for (QLineEdit* field : {static_cast<QLineEdit*>(widthTextField_), static_cast<QLineEdit*>(heightTextField_),
                             resolutionTextField_})
        connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
}

imageio::Dictionary& VXExportOptionsView::mutableProperties() {
    // The copy is made on first use, so metadata_ stays as it was passed in. Resetting
    // imageProperties_ makes the next access start again from metadata_.
    if (!imageProperties_) imageProperties_ = VXExportHelper::mutableImagePropertiesForProperties(&metadata_);
    return *imageProperties_;
}

imageio::Dictionary& VXExportOptionsView::tiffDictionary() {
    imageio::Dictionary& props = mutableProperties();
    // The dictionary is looked up again after the insertion, because the returned reference has to
    // point to the one stored inside the properties.
    if (!props.dictionary(imageio::key::TIFFDictionary)) props.set(imageio::key::TIFFDictionary, imageio::Dictionary());
    return *props.dictionary(imageio::key::TIFFDictionary);
}

const imageio::Dictionary& VXExportOptionsView::imageProperties() {
    // The depth follows from the type and the depth pop-up together, so it is written when the
    // properties are read and not when either control changes.
    mutableProperties().set(imageio::key::Depth, double(depth()));
    return *imageProperties_;
}

void VXExportOptionsView::initializeWithMetadata(const imageio::Dictionary& metadata,
                                                 const std::optional<std::string>& type, int64_t depth,
                                                 int64_t /*denoisePresetIndex*/, int64_t imageWidth,
                                                 int64_t imageHeight) {
    metadata_ = metadata;
    // Drops a copy made from earlier metadata before the handlers below write to it.
    imageProperties_.reset();
    // A type passed in wins over the one remembered from the last export.
    std::string candidate = type ? *type : defaults().stringForKey(kPreviousExportImageTypeKey);

    if (defaults().objectForKey(kPreviousExportColorSpaceKey))
        selectTitle(colorSpacePopUpButton_, defaults().stringForKey(kPreviousExportColorSpaceKey));
    // A remembered quality replaces the 0.85 that the fresh copy starts with.
    if (defaults().objectForKey(kPreviousExportQualityKey))
        mutableProperties().set(imageio::key::LossyCompressionQuality,
                                defaults().doubleForKey(kPreviousExportQualityKey));
    if (defaults().objectForKey(kPreviousExportCompressionKey))
        selectTitle(compressionPopUpButton_, defaults().stringForKey(kPreviousExportCompressionKey));
    else
        compressionPopUpButton_->setCurrentIndex(1);

    std::optional<double> resolution;
    std::optional<int64_t> unit;
    if (const imageio::Dictionary* tiff = metadata_.dictionary(imageio::key::TIFFDictionary)) {
        // A resolution is taken over if both axes are present; the X value then serves for both.
        if (tiff->contains(imageio::key::TIFFXResolution) && tiff->contains(imageio::key::TIFFYResolution))
            resolution = tiff->number(imageio::key::TIFFXResolution);
        if (tiff->contains(imageio::key::TIFFResolutionUnit)) unit = tiff->find(imageio::key::TIFFResolutionUnit)->integer();
    }
    // The value goes first because its fallback also sets the unit to pixels/inch. Calling the
    // unit second lets a unit from the metadata win; without one, the unit just stored is read
    // back.
    changeResolutionValue(resolution);
    changeResolutionUnitValue(unit);

    const auto& types = VXBatchProcessing::saveTypes();
    type_.clear();
    // A type that cannot be saved, such as a camera format of the source, falls back to JPEG.
    if (std::find(types.begin(), types.end(), candidate) != types.end()) type_ = candidate;
    if (type_.empty()) type_ = kJPEG;
    store(kPreviousExportImageTypeKey, type_);

    popUpButton_->clear();
    for (const std::string& name : VXBatchProcessing::readableSaveTypesForSaveTypes(types))
        popUpButton_->addItem(QString::fromStdString(name));
    // The pop-up is filled in the order of the type list, so a position in one is valid in the
    // other.
    popUpButton_->setCurrentIndex(int(std::find(types.begin(), types.end(), type_) - types.begin()));
    // Called by hand to choose the tab and to recompute the DPI, which depends on the type and on
    // the resolution set above.
    typeDidChange(popUpButton_);

    if (const imageio::Value* q = mutableProperties().find(imageio::key::LossyCompressionQuality))
        qualitySlider_->setValue(q->number());
    // Puts the restored compression into the TIFF dictionary; selecting it in the pop-up did not.
    compressionDidChange();

    // The remembered depth wins over the source's. Without one, 8 selects the first entry and any
    // other depth the 16 bit one.
    if (defaults().objectForKey(kPreviousExportDepthKey))
        selectTitle(depthPopUpButton_, defaults().stringForKey(kPreviousExportDepthKey));
    else
        depthPopUpButton_->setCurrentIndex(depth == 8 ? 0 : 1);

    if (defaults().objectForKey(kPreviousExportSharpenLevelKey))
        selectTag(sharpenLevelPopup_, defaults().integerForKey(kPreviousExportSharpenLevelKey));
    if (defaults().objectForKey(kPreviousExportDimensionTypeKey))
        selectTag(dimensionsPopup_, defaults().integerForKey(kPreviousExportDimensionTypeKey));

    // Needed before validateWidthAndHeightLabels, which shows these sizes where no remembered size
    // applies.
    origWidth_ = imageWidth;
    origHeight_ = imageHeight;
    // The restored mode's values are in the fields, so a first mode change keeps what was
    // typed in them.
    previousResizeType_ = resizeType();
    validateWidthAndHeightLabels();
}

void VXExportOptionsView::addViewToSavePanel(const std::shared_ptr<ns::SavePanel>& panel) {
    if (!panel) return;
    // panel_ is read through lock(), so the view does not keep the panel alive.
    panel_ = panel;
    panel->setAccessoryView(this);
    panel->canSelectHiddenExtension = true;
    // A name typed with another format's extension ("export2.jpg" while TIFF is chosen) chooses
    // that format rather than getting the chosen one's added behind it.
    QPointer<VXExportOptionsView> self = this;
    // True tells that the extension belongs to a savable type and that this type is now selected;
    // false leaves type and pop-up untouched. The panel may outlive the view, hence the QPointer.
    panel->chooseTypeForExtension = [self](const std::string& extension) {
        if (!self) return false;
        const auto& types = VXBatchProcessing::saveTypes();
        const auto names = VXBatchProcessing::readableSaveTypesForSaveTypes(types);
        for (std::size_t i = 0; i < types.size() && i < names.size(); ++i) {
            const auto extensions = VXBatchProcessing::extensionsForSaveType(types[i]);
            if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end()) continue;
            const int index = self->popUpButton_->findText(QString::fromStdString(names[i]));
            if (index < 0) return false;
            self->popUpButton_->setCurrentIndex(index);
            // Switches the tab and the panel's allowed extensions too, as a choice by hand would.
            self->typeDidChange(self->popUpButton_);
            return true;
        }
        return false;
    };
    // Gives the panel the extensions of the type chosen before it was attached; later changes
    // arrive through typeDidChange.
    limitPanelToType();
}

void VXExportOptionsView::limitPanelToType() {
    // Does nothing while no panel is attached, which is the case during initializeWithMetadata for
    // a new view.
    if (auto panel = panel_.lock()) panel->setAllowedFileTypes(VXBatchProcessing::extensionsForSaveType(type_));
}

// The depth pop-up counts for TIFF alone. JPEG 2000 is written with 16 bits, and the other types
// with 8, whatever the pop-up shows.
int64_t VXExportOptionsView::depth() const {
    if (type_ == kTIFF && depthPopUpButton_->currentIndex() == 1) return 16;
    if (type_ == kJPEG2000) return 16;
    return 8;
}

// Negative tags are raised to 0, because as unsigned numbers they would become huge.
uint64_t VXExportOptionsView::sharpenLevel() const { return uint64_t(std::max<int64_t>(0, tagOf(sharpenLevelPopup_))); }

uint64_t VXExportOptionsView::resizeType() const { return uint64_t(std::max<int64_t>(0, tagOf(dimensionsPopup_))); }

// The typed numbers are returned without limits; text that is no number gives 0.
// VXExportHelper::imageSizeFromOriginalSize brings them into its range when it uses them.
ns::Size VXExportOptionsView::constrainingSize() const {
    return {widthTextField_->text().trimmed().toDouble(), heightTextField_->text().trimmed().toDouble()};
}

ns::Size VXExportOptionsView::newSize() const {
    // The last argument allows enlarging, so the result may exceed the original.
    return VXExportHelper::imageSizeFromOriginalSize({double(origWidth_), double(origHeight_)}, constrainingSize(),
                                                     resizeType(), false);
}

void VXExportOptionsView::typeDidChange(QComboBox* sender) {
    if (sender == popUpButton_) {
        const auto& types = VXBatchProcessing::saveTypes();
        const auto names = VXBatchProcessing::readableSaveTypesForSaveTypes(types);
        const std::string title = sender->currentText().toStdString();
        auto it = std::find(names.begin(), names.end(), title);
        // The title's position in the readable names is its position in the types. If the title is
        // not found, the type stays as it was.
        if (it != names.end()) type_ = types[size_t(it - names.begin())];
        tabView_->setCurrentIndex(type_ == kTIFF ? 2 : (type_ == kJPEG || type_ == kJPEG2000) ? 1 : 0);
        defaults().setString(kPreviousExportImageTypeKey, type_);
        limitPanelToType();
    } else if (sender == colorSpacePopUpButton_) {
        defaults().setString(kPreviousExportColorSpaceKey, sender->currentText().toStdString());
    }
    defaults().synchronize();
    // The DPI comes from different places for TIFF and for the other types, so a new type needs it
    // recomputed.
    updateDPIMetadata();
}

void VXExportOptionsView::qualityDidChange(double value) {
    mutableProperties().set(imageio::key::LossyCompressionQuality, value);
    store(kPreviousExportQualityKey, value);
}

void VXExportOptionsView::compressionDidChange() {
    tiffDictionary().set(imageio::key::TIFFCompression, double(tagOf(compressionPopUpButton_)));
    store(kPreviousExportCompressionKey, compressionPopUpButton_->currentText().toStdString());
}

// Stores the choice without touching the properties, which get the depth in imageProperties().
void VXExportOptionsView::depthDidChange() {
    store(kPreviousExportDepthKey, depthPopUpButton_->currentText().toStdString());
}

void VXExportOptionsView::sharpenPopupChangedValue() {
    store(kPreviousExportSharpenLevelKey, tagOf(sharpenLevelPopup_));
}

// Keeps two numbers: the TIFF one fills the text field, the image one supplies the DPI of the
// other types. A given value sets both. Without one, the TIFF number comes from the last export or
// is 240, while the image number is 240 in either case.
void VXExportOptionsView::changeResolutionValue(std::optional<double> value) {
    if (value) {
        tiffResolutionValue_ = *value;
        imageResolutionValue_ = *value;
    } else {
        if (auto stored = defaults().objectForKey(kPreviousExportResolutionKey)) {
            tiffResolutionValue_ = stored->doubleValue();
        } else {
            // The fallback of 240 is a value per inch, so the unit is switched to match before it
            // is shown.
            changeResolutionUnitValue(2);
            tiffResolutionValue_ = 240;
        }
        imageResolutionValue_ = 240;
    }
    // The field shows whole numbers, and the call below reads it back: 299.72 is shown as 299, and
    // 299 goes into the TIFF dictionary.
    resolutionTextField_->setText(QString::number(int64_t(tiffResolutionValue_)));
    controlTextDidChange(resolutionTextField_);
}

// The unit comes from the argument, then from the last export, and is otherwise pixels/cm. A value
// other than 2 and 3 leaves the selection alone, and that selection is then stored as the unit.
void VXExportOptionsView::changeResolutionUnitValue(std::optional<int64_t> value) {
    if (!value)
        if (auto stored = defaults().objectForKey(kPreviousExportResolutionUnitKey)) value = stored->integerValue();
    if (!value)
        resolutionUnitsPopupButton_->setCurrentIndex(0);
    else if (*value == 2)
        resolutionUnitsPopupButton_->setCurrentIndex(1);
    else if (*value == 3)
        resolutionUnitsPopupButton_->setCurrentIndex(0);
    resolutionUnitDidChange();
}

void VXExportOptionsView::resolutionUnitDidChange() {
    const int64_t tag = tagOf(resolutionUnitsPopupButton_);
    tiffDictionary().set(imageio::key::TIFFResolutionUnit, double(tag));
    store(kPreviousExportResolutionUnitKey, tag);
    updateDPIMetadata();
}

// For types other than TIFF the DPI is the image resolution as it stands. For TIFF it follows the
// resolution field, converted when the unit is centimetres: 118 pixels/cm times 2.54 is 299.72,
// cut to 299.
void VXExportOptionsView::updateDPIMetadata() {
    double dpi = imageResolutionValue_;
    if (type_ == kTIFF) {
        const imageio::Dictionary& tiff = tiffDictionary();
        dpi = tiff.number(imageio::key::TIFFXResolution);
        if (int64_t(tiff.number(imageio::key::TIFFResolutionUnit)) == 3) dpi = double(int64_t(dpi * 2.54));
    }
    // Both axes get the same value, as there is one resolution field.
    mutableProperties().set(imageio::key::DPIWidth, dpi);
    mutableProperties().set(imageio::key::DPIHeight, dpi);
}

void VXExportOptionsView::setFieldColor(QLineEdit* field, bool invalid) {
    field->setProperty(kInvalidProperty, invalid);
    field->setStyleSheet(invalid ? QStringLiteral("color: red;") : QStringLiteral("color: black;"));
}

bool VXExportOptionsView::isShownInvalid(const QLineEdit* field) { return field->property(kInvalidProperty).toBool(); }

void VXExportOptionsView::controlTextDidChange(QLineEdit* field) {
    if (field == widthTextField_ || field == heightTextField_) {
        const int64_t v = integerValue(field);
        // A size is just marked while it is being typed, since a number on its way to 1200 passes
        // through 1 and 12. The limits 50 and 15000 themselves are valid.
        setFieldColor(field, v > int64_t(VXExportHelper::kMaxSide) || v < int64_t(VXExportHelper::kMinSide));
        return;
    }
    // What remains is the resolution field. Its value goes to both axes, is remembered, and
    // changes the DPI for TIFF.
    const double value = double(integerValue(field));
    tiffDictionary().set(imageio::key::TIFFXResolution, value);
    tiffDictionary().set(imageio::key::TIFFYResolution, value);
    store(kPreviousExportResolutionKey, int64_t(value));
    updateDPIMetadata();
}

// Replaces the typed text with a permitted side, so the red mark can go: 20000 becomes 15000 and
// an empty field becomes 50.
void VXExportOptionsView::updateSizeTextField(QLineEdit* field) {
    showValue(field, clampSide(integerValue(field)));
    setFieldColor(field, false);
}

// The order matters: the fields still hold the sizes of the mode being left, so they are limited
// and stored under previousResizeType_ before the new mode's sizes overwrite them. Going from Long
// Side with 2000 to Short Side stores 2000 as the long side and then loads the remembered short
// side.
void VXExportOptionsView::resizePopupChangedValue() {
    updateSizeTextField(widthTextField_);
    updateSizeTextField(heightTextField_);
    sizeValuesChanged(previousResizeType_);
    validateWidthAndHeightLabels();
    const uint64_t mode = resizeType();
    store(kPreviousExportDimensionTypeKey, int64_t(mode));
    // Updated last, so that the next change knows which mode the fields belong to.
    previousResizeType_ = mode;
}

// Stores what is in the fields for the current mode, which otherwise happens when the mode is
// left.
void VXExportOptionsView::saveButtonPushed() { sizeValuesChanged(resizeType()); }

void VXExportOptionsView::sizeValuesChanged(uint64_t mode) {
    switch (mode) {
        // Both single-side modes use the height field, but each has its own key, so the two sizes
        // do not overwrite each other. Original Size has nothing to remember.
        case VXExportHelper::kResizeLongSide: store(kPreviousExportLongSideKey, integerValue(heightTextField_)); break;
        case VXExportHelper::kResizeShortSide: store(kPreviousExportShortSideKey, integerValue(heightTextField_)); break;
        case VXExportHelper::kResizeDimensions:
            store(kPreviousExportDimensionsSizeKey, ns::stringFromSize(constrainingSize()));
            break;
        default: break;
    }
}

// A missing default reads as 0 and selects the image's own side. For 6000 x 4000 the long side
// mode passes true and shows 6000, the short side mode passes false and shows 4000.
void VXExportOptionsView::fillHeightTextFieldForUserDefaultsKey(const char* key, bool otherwiseApplyOriginWidth) {
    const int64_t stored = defaults().integerForKey(key);
    if (stored > 0)
        showValue(heightTextField_, clampSide(stored));
    else
        showValue(heightTextField_, otherwiseApplyOriginWidth ? origWidth_ : origHeight_);
}

void VXExportOptionsView::validateWidthAndHeightLabels() {
    const bool landscape = origWidth_ > origHeight_;
    const uint64_t mode = resizeType();
    // A single side needs just the height field, so the width field, the "×" and the unit label
    // are hidden.
    const bool single = mode == VXExportHelper::kResizeLongSide || mode == VXExportHelper::kResizeShortSide;
    widthTextField_->setHidden(single);
    xView_->setHidden(single);
    sizeLabel_->setHidden(single);
    heightTextField_->setHidden(false);
    constexpr int64_t none = std::numeric_limits<int64_t>::max();
    // Lifts the limits that Original Size may have set, before the new mode is applied.
    widthFormatter_.maximumValue = none;
    heightFormatter_.maximumValue = none;
    switch (mode) {
        case VXExportHelper::kResizeLongSide:
            heightTextField_->setEnabled(true);
            fillHeightTextFieldForUserDefaultsKey(kPreviousExportLongSideKey, landscape);
            break;
        case VXExportHelper::kResizeShortSide:
            heightTextField_->setEnabled(true);
            fillHeightTextFieldForUserDefaultsKey(kPreviousExportShortSideKey, !landscape);
            break;
        case VXExportHelper::kResizeDimensions: {
            widthTextField_->setEnabled(true);
            heightTextField_->setEnabled(true);
            const std::string stored = defaults().stringForKey(kPreviousExportDimensionsSizeKey);
            // The remembered box is limited again when it is loaded, because saveButtonPushed
            // stores the fields as they were typed. Without one, the image's size is the starting
            // point.
            if (!stored.empty()) {
                const ns::Size s = ns::sizeFromString(stored);
                showValue(widthTextField_, clampSide(int64_t(s.width)));
                showValue(heightTextField_, clampSide(int64_t(s.height)));
            } else {
                showValue(widthTextField_, origWidth_);
                showValue(heightTextField_, origHeight_);
            }
            break;
        }
        default:
            // Original Size shows the image's dimensions for information: the fields are locked
            // and, unlike remembered sizes, the numbers are not limited to 50..15000.
            widthTextField_->setEnabled(false);
            heightTextField_->setEnabled(false);
            showValue(widthTextField_, origWidth_);
            showValue(heightTextField_, origHeight_);
            widthFormatter_.maximumValue = origWidth_;
            heightFormatter_.maximumValue = origHeight_;
            break;
    }
    // The numbers were set by code, which does not run controlTextDidChange, so a red mark left
    // from earlier typing is cleared here.
    setFieldColor(widthTextField_, false);
    setFieldColor(heightTextField_, false);
}
