#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/Views/VXUIImageView.h"
#include "Platform/AppKit/Qt/ScreenColorSpace.h"
#include "Platform/Foundation/URL.h"
#include "Platform/VXServices/Qt/VXSSpinner.h"

// One bracket of the preview grid: its thumbnail, its exposure value under it, a spinner until
// both are known, and a delete button while the pointer is over a removable cell. Main thread.
class VXHDRPreviewItem : public QWidget {
public:
    explicit VXHDRPreviewItem(QWidget* parent = nullptr);
    ~VXHDRPreviewItem() override;

    // The strip under the thumbnail that holds the label.
    static constexpr double kLabelStrip = 23;

    const ns::URL& url() const { return url_; }
    // A different bracket drops the thumbnail shown and asks the cache for its own.
    void setUrl(const ns::URL& url);
    const std::optional<float>& evNum() const { return evNum_; }
    void setEvNum(const std::optional<float>& ev);
    bool canRemoved = false;
    double maxSide = 600;
    std::function<void(const ns::URL&)> deleteHandler;

    VXUIImageView* imagePreview() const { return imagePreview_; }
    QLabel* evValueLabel() const { return evValueLabel_; }
    VXSSpinner* spinner() const { return spinner_; }
    // Made on first use; in the cell only while the pointer is over it.
    VXButton* deleteButton();
    bool hasThumbnail() const { return hasThumbnail_; }
    bool isReady() const { return evNum_.has_value() && hasThumbnail_; }

    void reloadImageView();
    void validateUI();
    void validateDeleteButton();
    void validateEVLabel();
    void validateAnimation();
    // Decides at once whether the pointer is inside the cell.
    void updateTrackingAreas();
    void mouseEntered();
    void mouseExited();
    void deleteButtonPressed();

    // "EV %@%.01f": "+" above 0, one decimal, 0.0 without a value.
    static QString evText(const std::optional<float>& ev);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ns::URL url_;
    std::optional<float> evNum_;
    bool hasThumbnail_ = false;
    QPointer<VXUIImageView> imagePreview_;
    std::unique_ptr<ns::ScreenProfileWatch> profileWatch_;  // the thumbnail follows its screen's profile
    QPointer<QLabel> evValueLabel_;
    QPointer<VXSSpinner> spinner_;
    QPointer<VXButton> deleteButton_;
};
