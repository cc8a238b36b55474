/*
 * Puts two labels ahead of the inherited strip: the exposure range reported by an HDR processor
 * and the number of bracket pictures. Each update passes through updateWithImageInfo, which fills
 * both once the view exists and then lets the base fill the capture settings.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXInfoViewController/VXCorInfoViewController/VXCorInfoViewController.h"

#include <QHBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Platform/VXServices/Qt/VXLocalizedTextField.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRImageProcessorProtocol.h"

// The row must already be installed on a widget, because that widget becomes the labels' parent.
// The count starts at zero width, the same state it has for fewer than two pictures.
void VXCorInfoViewController::addLeadingLabels(QHBoxLayout* row) {
    QWidget* parent = row->parentWidget();
    evLabel_ = makeLabel(parent, "evLabel");
    imagesCountLabel_ = makeLabel(parent, "imagesCountLabel");
    imageCountSeparator_ = makeSeparator(parent, "imageCountSeparator");
    row->addWidget(evLabel_);
    row->addWidget(imagesCountLabel_);
    row->addWidget(imageCountSeparator_);
    imagesCountLabel_->setFixedWidth(0);
    imageCountSeparator_->hide();
}

void VXCorInfoViewController::updateWithImageInfo(const std::optional<VXExifInfo>& info) {
    std::optional<std::vector<double>> values;
    const auto doc = editor();
    // Without a document, or with a processor that is not an HDR one, the values stay empty and
    // the EV label collapses.
    if (auto hdr = doc ? std::dynamic_pointer_cast<VXHDRImageProcessorProtocol>(doc.imageProcessor()) : nullptr)
        values = hdr->hdrEVValues();
    if (isViewLoaded()) {
        setupEVTextFieldForHDRValues(values);
        setupImagesCountWithEXIFLoadFlag(info && !isAbsent(info));
    }
    VXInfoViewController::updateWithImageInfo(info);
}

void VXCorInfoViewController::setupEVTextFieldForHDRValues(const std::optional<std::vector<double>>& values) {
    if (!evLabel_) return;
    // The stored averages read each number at single precision.
    double min = 0, max = 0, avg = 0;
    const bool any = values && !values->empty();
    if (any) {
        min = double(float(*std::min_element(values->begin(), values->end())));
        max = double(float(*std::max_element(values->begin(), values->end())));
    }
    char text[96];
    // Infinite bounds must be dealt with before the comparison below, as converting an infinity to
    // int64_t is undefined.
    if (std::isinf(min) || std::isinf(max)) {
        std::snprintf(text, sizeof text, "EV  %+.1f....%+.1f", min, max);
        evLabel_->setStringValue(text);
        return;
    }
    if (any) avg = double(float(std::accumulate(values->begin(), values->end(), 0.0) / double(values->size())));
    // Values that agree after cutting to tenths are not worth a range: 0.31 and 0.33 both give 3,
    // as does their average, so the label collapses. For -2, 0 and 2 the text is "EV
    // -2.0....0.0....+2.0".
    const bool collapse = !values || values->size() < 2 ||
                          (int64_t(10 * min) == int64_t(10 * max) && int64_t(10 * min) == int64_t(10 * avg));
    if (collapse) {
        evLabel_->hide();
        evLeading_ = -evLabel_->width();
        return;
    }
    std::snprintf(text, sizeof text, "EV  %+.1f....%.1f....%+.1f", min, avg, max);
    evLabel_->setStringValue(text);
    evLabel_->show();
    evLeading_ = 0;
}

void VXCorInfoViewController::setupImagesCountWithEXIFLoadFlag(bool loaded) {
    if (!imagesCountLabel_) return;
    const std::size_t n = VXEditorContext::of(mainModel()).bracketURLs().size();
    // Three pictures with EXIF present give "3 img" at width 30; a single picture, or absent EXIF,
    // gives an empty label of width 0.
    if (loaded && n >= 2) {
        imagesCountLabel_->setStringValue(std::to_string(n) + " img");
        imageCountWidth_ = 30;
        imageCountSeparator_->show();
    } else {
        imagesCountLabel_->setStringValue("");
        imageCountWidth_ = 0;
        imageCountSeparator_->hide();
    }
    imagesCountLabel_->setFixedWidth(int(imageCountWidth_));
}

VX_REGISTER_CLASS(VXCorInfoViewController)
