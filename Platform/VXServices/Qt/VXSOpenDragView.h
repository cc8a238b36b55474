#pragma once

#include <QWidget>

#include <vector>

#include "Platform/Foundation/URL.h"

class VXSOpenDragView;

// Who decides on what is dropped on a drop area, and takes it.
class VXSOpenDragViewDelegate {
public:
    virtual ~VXSOpenDragViewDelegate() = default;
    // A drag operation: 1 (copy) takes the drop, 0 refuses it.
    virtual int openDragViewValidateURLs(VXSOpenDragView* view, const std::vector<ns::URL>& urls) = 0;
    virtual void openDragViewDidReceiveURLs(VXSOpenDragView* view, const std::vector<ns::URL>& urls) = 0;
};

// An area that files can be dropped on: it asks its delegate whether to take a drag of local
// files, highlights while it would, and hands the dropped files to the delegate.
class VXSOpenDragView : public QWidget {
public:
    static constexpr int kDragOperationNone = 0;
    static constexpr int kDragOperationCopy = 1;

    explicit VXSOpenDragView(QWidget* parent = nullptr);

    void setDelegate(VXSOpenDragViewDelegate* delegate) { delegate_ = delegate; }
    VXSOpenDragViewDelegate* delegate() const { return delegate_; }
    bool isHighlighted() const { return highlighted_; }

    // What the window system's drag events come to (tests call them as they would): whether a
    // drag entering with this data is taken (the area highlights), and the drop itself, which
    // hands the files on when the delegate takes them.
    int draggingEntered(const class QMimeData* data);
    bool performDragOperation(const class QMimeData* data);

    // The local files a drag carries, in its order; other links are left out.
    static std::vector<ns::URL> fileURLsOf(const class QMimeData* data);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int validate(const class QMimeData* data);
    void setHighlighted(bool on);

    VXSOpenDragViewDelegate* delegate_ = nullptr;
    bool highlighted_ = false;
};
