/*
 * Builds a one-line strip and keeps it filled from the EXIF record of the current view model. The
 * model arrives through setMainModel or through the replacement observer, and both go to
 * setViewModel, which rebinds the observer and pulls the current record at once. Later changes
 * come in through didChangeExifInfo. Every path ends in the virtual updateWithImageInfo, which
 * does nothing until the view is loaded; loadView therefore calls it again as its last step.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXInfoViewController/VXInfoViewController.h"

#include <QHBoxLayout>
#include <QLocale>
#include <cmath>
#include <cstdio>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Common/KLCommon+UIProperties.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Platform/VXServices/Qt/VXLocalizedTextField.h"
#include "Platform/VXServices/Qt/VXSView.h"
#include "Platform/VXServices/VXSLocalization.h"

VXInfoViewController::VXInfoViewController() : VXViewController("VXInfoViewController") {}

// The view model is shared and may outlive this controller, so the observer is taken off before
// the object goes away.
VXInfoViewController::~VXInfoViewController() {
    if (viewModel_) viewModel_->removeObserver(this);
}

VXEditorContext VXInfoViewController::editor() const { return VXEditorContext::of(mainModel()); }

VXLocalizedTextField* VXInfoViewController::makeLabel(QWidget* parent, const char* name) {
    auto* label = new VXLocalizedTextField(parent);
    label->setObjectName(name);
    label->setStyleSheet("color: #b4b4b4; font-size: 10px;");
    return label;
}

QWidget* VXInfoViewController::makeSeparator(QWidget* parent, const char* name) {
    auto* separator = new VXSView(parent);
    separator->setObjectName(name);
    separator->setBackgroundColor(QColor(90, 90, 90));
    separator->setFixedSize(1, 12);
    return separator;
}

void VXInfoViewController::loadView() {
    auto* root = new VXSView;
    root->setObjectName(QString::fromStdString(nibName()));
    root->setFixedHeight(kHeight);
    root->setBackgroundColor(
        KLCommon::uiPropertiesColorForKey("VXInfoViewControllerBackgroundColorKey").value_or(QColor(35, 35, 35)));
    infoView_ = new QWidget(root);
    infoView_->setObjectName("infoView");
    auto* row = new QHBoxLayout(infoView_);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    // This runs before the base labels are added, which is what places a subclass's labels at the
    // left end of the row.
    addLeadingLabels(row);
    isoLabel_ = makeLabel(infoView_, "isoLabel");
    isoSeparator_ = makeSeparator(infoView_, "isoSeparator");
    focalLength_ = makeLabel(infoView_, "focalLength");
    focalLengthSeparator_ = makeSeparator(infoView_, "focalLengthSeparator");
    apertureLabel_ = makeLabel(infoView_, "apertureLabel");
    apertureSeparator_ = makeSeparator(infoView_, "apertureSeparator");
    for (QWidget* w : {(QWidget*)isoLabel_, isoSeparator_.data(), (QWidget*)focalLength_, focalLengthSeparator_.data(),
                       (QWidget*)apertureLabel_, apertureSeparator_.data()})
        row->addWidget(w);
    // The stretch takes up the spare width, so the labels stay packed to the left.
    row->addStretch(1);
    noEXIFLabel_ = makeLabel(root, "noEXIFLabel");
    noEXIFLabel_->setStringValue(VXSLocalization::localizedStringForKey("No EXIF data"));
    noEXIFLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* stack = new QHBoxLayout(root);
    stack->setContentsMargins(0, 0, 8, 0);
    stack->addWidget(infoView_, 1);
    stack->addWidget(noEXIFLabel_);
    noEXIFLabel_->hide();
    infoView_->hide();
    // The view has to be set first, or updateWithImageInfo would return without filling anything.
    // A view model bound before loading supplies its record here; without one the strip shows the
    // "No EXIF data" note.
    setView(root);
    updateWithImageInfo(viewModel_ ? viewModel_->exifInfo() : std::nullopt);
}

void VXInfoViewController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    VXViewController::setMainModel(model);
    const auto doc = editor();
    setViewModel(doc.imageProcessorWrapper());
}

std::vector<std::shared_ptr<VXNotificationObserver>> VXInfoViewController::notificationObserversForMainModel() {
    auto records = VXViewController::notificationObserversForMainModel();
    auto self = std::dynamic_pointer_cast<VXInfoViewController>(weak_from_this().lock());
    auto sender = std::dynamic_pointer_cast<VXObject>(mainModel());
    if (!self || !sender) return records;
    std::weak_ptr<VXInfoViewController> weak = self;
    // The callback captures a weak pointer, so it does not keep the controller alive. It looks the
    // wrapper up again through the document, which gives the one current at that moment.
    records.push_back(VXImageProcessorViewModel::replacementObserver(self, sender, [weak] {
        if (auto s = weak.lock()) {
            const auto doc = s->editor();
            s->setViewModel(doc.imageProcessorWrapper());
        }
    }));
    return records;
}

// When rebind returns false the strip is left untouched. Otherwise the new model's record is shown
// straight away instead of at its next change; after a rebind to null there is nothing to read and
// the old text stays.
void VXInfoViewController::setViewModel(const std::shared_ptr<VXImageProcessorViewModel>& viewModel) {
    if (!VXImageProcessorViewModel::rebind(viewModel_, viewModel,
                                           std::dynamic_pointer_cast<VXModelObserver>(weak_from_this().lock())))
        return;
    if (viewModel_) didChangeExifInfo(*viewModel_);
}

void VXInfoViewController::didChangeExifInfo(VXImageProcessorViewModel& model) {
    // A notice from a model other than the bound one is ignored, so it cannot overwrite the
    // current picture's values.
    if (&model != viewModel_.get()) return;
    updateWithImageInfo(model.exifInfo());
}

bool VXInfoViewController::isAbsent(const std::optional<VXExifInfo>& info) {
    // All three values must be negative for the record to count as absent. A focal length of 50
    // with the other two at -1 is present, and so is a record of three zeros.
    return !info || (info->isoSpeed < 0 && info->fNumber < 0 && info->focaleLen < 0);
}

void VXInfoViewController::updateWithImageInfo(const std::optional<VXExifInfo>& info) {
    if (!isViewLoaded()) return;
    // The pointer refers into the caller's optional and is valid only during this call, so the
    // setup methods must not keep it. Null stands for an absent record in all three.
    const VXExifInfo* record = isAbsent(info) ? nullptr : &*info;
    setupISO(record);
    setupFocalLength(record);
    setupAperture(record);
    noEXIFLabel_->setVisible(!record);
    infoView_->show();
}

void VXInfoViewController::setupISO(const VXExifInfo* info) {
    isoSeparator_->setVisible(info != nullptr);
    if (!info || !(info->isoSpeed > 0)) {
        isoLabel_->setStringValue("");
        return;
    }
    isoLabel_->setStringValue("ISO " + std::to_string(int(info->isoSpeed)));
}

void VXInfoViewController::setupFocalLength(const VXExifInfo* info) {
    if (!info) {
        focalLength_->setStringValue("");
        focalLengthSeparator_->hide();
        return;
    }
    focalLengthSeparator_->setVisible(info->focaleLen != 0);
    if (info->focaleLen == 0) {
        focalLength_->setStringValue("");
        return;
    }
    // Decimal style with at most one fraction digit.
    const double tenth = std::round(info->focaleLen * 10) / 10;
    // Rounding comes before the whole-number test, so 34.96 becomes 35 and prints as "35mm", while
    // 23.74 prints as "23.7mm". QLocale supplies the decimal sign and digit grouping of the user's
    // locale.
    const QString text = tenth == std::floor(tenth) ? QLocale().toString(qlonglong(tenth)) : QLocale().toString(tenth, 'f', 1);
    focalLength_->setStringValue(text.toStdString() + "mm");
}

void VXInfoViewController::setupAperture(const VXExifInfo* info) {
    if (!info) {
        apertureLabel_->setStringValue("");
        apertureSeparator_->hide();
        return;
    }
    apertureSeparator_->setVisible(info->fNumber != 0);
    // Written as a negated comparison so that NaN is also treated as no value.
    if (!(info->fNumber > 0)) {
        apertureLabel_->setStringValue("");
        return;
    }
    char text[32];
    // Only an exactly whole number loses its decimals: 8 gives "f/8" and 2.8 gives "f/2.8", but
    // 7.96 is rounded by the format to "f/8.0".
    std::snprintf(text, sizeof text, std::floor(info->fNumber) == info->fNumber ? "f/%.0f" : "f/%.1f", info->fNumber);
    apertureLabel_->setStringValue(text);
}

VX_REGISTER_CLASS(VXInfoViewController)
