#pragma once

#include <QImage>
#include <QPoint>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXServices/Qt/VXBatchPreviewCell.h"

class VXSView;

// The drag type of a thumbnail moved between bracket rows: private to this application, so a
// file dragged in from elsewhere never regroups anything. The data is the file URL's text.
inline constexpr const char* kVXBracketCellDragType = "application/x-com.corvane.hdr.bracket-cell";

// A thumbnail of the batch input: takes its picture from the provider's ready notification,
// shows a not-available view for a file without one, and in the bracket rows can be dragged.
class VXVelmoraBatchPreviewCell : public VXBatchPreviewCell {
public:
    explicit VXVelmoraBatchPreviewCell(QWidget* parent = nullptr);

    bool isDraggable() const { return draggable_; }
    void setDraggable(bool draggable) { draggable_ = draggable; }
    VXSView* previewNotAvailableView() const { return previewNotAvailableView_; }

    void showSpinner();
    // Any thread; the cell changes on the main thread.
    void setImage(const QImage& image);
    void thumbReady(const ns::Notification& notification);
    void prepareForReuse() override;
    void onRevealInFinder();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void startDrag();
    void applyImage(const QImage& image);
    void showPicture();

    bool draggable_ = false;
    bool dragging_ = false;
    QPoint pressPosition_;
    QImage picture_;
    VXSView* previewNotAvailableView_ = nullptr;
    ns::Observation thumbObservation_;
};
