#pragma once

#include <optional>
#include <vector>

#include "Classes/Application/UserStories/Toolbar/Controllers/VXInfoViewController/VXInfoViewController.h"

// This product's information strip: in front of the capture settings, the exposure range of the
// bracket set (lowest, average, highest) and the number of bracket pictures.
class VXCorInfoViewController : public VXInfoViewController {
public:
    void updateWithImageInfo(const std::optional<VXExifInfo>& info) override;
    void setupEVTextFieldForHDRValues(const std::optional<std::vector<double>>& values);
    void setupImagesCountWithEXIFLoadFlag(bool loaded);

    VXLocalizedTextField* evLabel() const { return evLabel_; }
    VXLocalizedTextField* imagesCountLabel() const { return imagesCountLabel_; }
    QWidget* imageCountSeparator() const { return imageCountSeparator_; }
    // The leading space of the EV label (negative: collapsed) and the image count's width.
    double evLeadingConstraint() const { return evLeading_; }
    double imageCountWidthConstraint() const { return imageCountWidth_; }

protected:
    void addLeadingLabels(QHBoxLayout* row) override;

private:
    QPointer<VXLocalizedTextField> evLabel_, imagesCountLabel_;
    QPointer<QWidget> imageCountSeparator_;
    double evLeading_ = 0, imageCountWidth_ = 0;
};
