/*
 * Keeps a child widget the size of its parent through an event filter object that watches the
 * parent's resizes.
 */
#include "Classes/Common/Views/NSView+VXConstraints.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

// Follows the superview's resizes for one subview; goes with the subview.
class FillConstraint : public QObject {
public:
    // Parented to the view, so Qt deletes it with the view, and a deleted filter object is dropped
    // by the superview.
    FillConstraint(QWidget* superview, QWidget* view) : QObject(view), superview_(superview), view_(view) {
        superview->installEventFilter(this);
        view->setGeometry(superview->rect());
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Once the view has moved to another parent, resizes of the old one no longer touch it.
        if (watched == superview_ && event->type() == QEvent::Resize && view_ && view_->parentWidget() == superview_)
            view_->setGeometry(superview_->rect());
        return false;
    }

private:
    QPointer<QWidget> superview_;
    QPointer<QWidget> view_;
};

}  // namespace

namespace VXViewConstraints {

void addSubview(QWidget* superview, QWidget* view, int64_t alignment) {
    if (!superview || !view) return;
    view->setParent(superview);
    // setParent() hides a widget, so it has to be shown again.
    view->show();
    if (alignment == 0) new FillConstraint(superview, view);
}

void addSuperviewSizedConstraints(QWidget* view) {
    if (!view || !view->parentWidget()) return;
    new FillConstraint(view->parentWidget(), view);
}

}  // namespace VXViewConstraints
