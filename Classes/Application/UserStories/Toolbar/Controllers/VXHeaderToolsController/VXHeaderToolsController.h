#pragma once

#include <QPointer>
#include <cstdint>
#include <memory>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Common/VXViewController.h"

class VXButton;
class VXLocalizedTextField;

class VXHeaderToolsProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXHeaderToolsProtocol";
};

// The bar at the top of the panel column: the buttons that show and hide the histogram, the
// layers panel and the image information, and the picture's size in pixels and bit depth.
class VXHeaderToolsController : public VXViewController, public VXHeaderToolsProtocol {
public:
    static constexpr int kHeight = 28;

    VXHeaderToolsController();

    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override;
    std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() override;

    void onHistogramButton();
    void onLayersButton();
    void onInfoButton();
    void updateUI();
    void updateButtonState();
    void updateLabels();
    // 0 without an original path, 32 for two or more brackets, else the reader's depth of the
    // cached copy of the original.
    static uint64_t bitDepthOf(const VXEditorContext& editor);

    VXButton* histogramButton() const { return histogramButton_; }
    VXButton* layersButton() const { return layersButton_; }
    VXButton* infoButton() const { return infoButton_; }
    VXLocalizedTextField* bitsLabel() const { return bitsLabel_; }
    VXLocalizedTextField* sizeLabel() const { return sizeLabel_; }

protected:
    void loadView() override;

private:
    VXEditorContext editor() const;

    QPointer<VXButton> histogramButton_, layersButton_, infoButton_;
    QPointer<VXLocalizedTextField> bitsLabel_, sizeLabel_;
};
