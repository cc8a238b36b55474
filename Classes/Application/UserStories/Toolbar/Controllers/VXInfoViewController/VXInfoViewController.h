#pragma once

#include <QPointer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Application/ViewModels/VXImageProcessorViewModel.h"
#include "Classes/Common/VXViewController.h"
#include "VXCore/Services/VXExifInfo.h"

class QHBoxLayout;
class VXEditorContext;
class VXLocalizedTextField;
class VXSView;

// The image information panel of the panel column.
class VXImageInfoProtocol : public virtual VXObject, public VXImageProcessorViewModelObserving {
public:
    static constexpr const char* protocolName = "VXImageInfoProtocol";
    virtual void updateWithImageInfo(const std::optional<VXExifInfo>& info) = 0;
};

// A one-line strip with the capture settings of the edited picture: ISO, focal length and
// aperture, each followed by a separator, or a note that the picture has none of them. It
// follows the document's image-processor view model and redraws on each of its EXIF changes.
class VXInfoViewController : public VXViewController, public VXImageInfoProtocol {
public:
    static constexpr int kHeight = 24;

    VXInfoViewController();
    ~VXInfoViewController() override;

    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override;
    std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() override;
    void setViewModel(const std::shared_ptr<VXImageProcessorViewModel>& viewModel);
    const std::shared_ptr<VXImageProcessorViewModel>& viewModel() const { return viewModel_; }
    void didChangeExifInfo(VXImageProcessorViewModel& model) override;
    void updateWithImageInfo(const std::optional<VXExifInfo>& info) override;
    void setupISO(const VXExifInfo* info);
    void setupFocalLength(const VXExifInfo* info);
    void setupAperture(const VXExifInfo* info);
    // No record, or one whose ISO, aperture and focal length are all below 0.
    static bool isAbsent(const std::optional<VXExifInfo>& info);

    VXLocalizedTextField* isoLabel() const { return isoLabel_; }
    VXLocalizedTextField* focalLength() const { return focalLength_; }
    VXLocalizedTextField* apertureLabel() const { return apertureLabel_; }
    VXLocalizedTextField* noEXIFLabel() const { return noEXIFLabel_; }
    QWidget* isoSeparator() const { return isoSeparator_; }
    QWidget* focalLengthSeparator() const { return focalLengthSeparator_; }
    QWidget* apertureSeparator() const { return apertureSeparator_; }
    QWidget* infoView() const { return infoView_; }

protected:
    void loadView() override;
    VXEditorContext editor() const;
    // Subclasses put their labels in front of the base's values.
    virtual void addLeadingLabels(QHBoxLayout*) {}
    static VXLocalizedTextField* makeLabel(QWidget* parent, const char* name);
    static QWidget* makeSeparator(QWidget* parent, const char* name);

private:
    std::shared_ptr<VXImageProcessorViewModel> viewModel_;
    QPointer<QWidget> infoView_;
    QPointer<VXLocalizedTextField> isoLabel_, focalLength_, apertureLabel_, noEXIFLabel_;
    QPointer<QWidget> isoSeparator_, focalLengthSeparator_, apertureSeparator_;
};
