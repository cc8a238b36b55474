#pragma once

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Common/VXViewController.h"
#include "Platform/VXClasses/NSObject+VXScheduledOperation.h"

class QLabel;
class QWidget;
class VXIPLayer;

// The base of rows that show a small picture of a layer's mask. Requests are collapsed: a
// scheduled refresh waits 0.2 s and a newer request replaces it. The thumbnail itself belongs to
// the layers panel; until it draws one, a refresh only counts and the view stays empty.
class VXMaskPreviewController : public VXViewController {
public:
    static constexpr double kScheduleDelay = 0.2;

    explicit VXMaskPreviewController(const std::string& nibName = {}, const std::string& bundlePath = {});
    ~VXMaskPreviewController() override;

    // Made by the subclass's layout (makeMaskImageView); none before the view loads.
    QLabel* maskImageView() const { return maskImageView_; }
    std::shared_ptr<VXIPLayer> layer() const { return layer_.lock(); }
    void setLayer(const std::shared_ptr<VXIPLayer>& layer) { layer_ = layer; }

    // Cancels a pending request and refreshes now.
    void updateMaskPreview();
    void scheduleMaskPreviewUpdate();
    std::uint64_t maskPreviewUpdates() const { return updates_; }

protected:
    QLabel* makeMaskImageView(QWidget* parent);

private:
    QPointer<QLabel> maskImageView_;
    std::weak_ptr<VXIPLayer> layer_;
    VXScheduledOperation pending_;
    std::uint64_t updates_ = 0;
};
