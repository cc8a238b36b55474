/*
 * Holds child views by placement records, each either filling the container or centred with a
 * shift at the view's own size. Adding a view reparents it, records and applies its placement, and
 * gives it the current interaction state; resizing applies the records again. childEvent drops
 * records of views that leave by any route, so the list follows the actual children.
 */
#include "Classes/Common/Views/VXContainer.h"

#include <QChildEvent>
#include <algorithm>
#include <cmath>

void VXContainer::setUserInteractionDisabled(bool disabled) {
    userInteractionDisabled_ = disabled;
    setAttribute(Qt::WA_TransparentForMouseEvents, disabled);
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) applyInteraction(child);
}

void VXContainer::applyInteraction(QWidget* view) const {
    view->setAttribute(Qt::WA_TransparentForMouseEvents, userInteractionDisabled_);
    // The attribute is written to each descendant present at this moment, so views added deeper
    // down later do not get it from here.
    for (QWidget* w : view->findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents, userInteractionDisabled_);
}

void VXContainer::addContentWithFitToSize(QWidget* view) {
    if (!view) return;
    view->setParent(this);
    placements_.push_back({view, true, 0, 0});
    place(placements_.back());
    applyInteraction(view);
    view->show();
}

void VXContainer::updateContentWithFitToSize(QWidget* view) {
    // A view that is already a direct child is left as it is, with its placement. A null view
    // passes this test and simply empties the container.
    if (view && view->parentWidget() == this) return;
    removeContent();
    addContentWithFitToSize(view);
}

void VXContainer::addContentWithAlignCenter(QWidget* view, double xShift, double yShift) {
    if (!view) return;
    view->setParent(this);
    placements_.push_back({view, false, xShift, yShift});
    place(placements_.back());
    applyInteraction(view);
    view->show();
}

void VXContainer::removeContent() {
    // The records go first, because each setParent below triggers childEvent, which edits the same
    // list. Removed views are hidden, not deleted, and the container no longer owns them.
    placements_.clear();
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
    }
}

QWidget* VXContainer::hitTest(const QPoint& point) const {
    if (userInteractionDisabled_ || !rect().contains(point)) return nullptr;
    QWidget* child = childAt(point);
    // A point inside the bounds but over no child belongs to the container itself.
    return child ? child : const_cast<VXContainer*>(this);
}

void VXContainer::place(const Placement& p) const {
    if (!p.view) return;
    if (p.fit) {
        p.view->setGeometry(rect());
        return;
    }
    // Centres equal, plus the shifts; the view keeps its own size.
    const QSize s = p.view->testAttribute(Qt::WA_Resized) ? p.view->size() : p.view->sizeHint().expandedTo(QSize(0, 0));
    const double x = width() / 2.0 + p.xShift - s.width() / 2.0;
    const double y = height() / 2.0 + p.yShift - s.height() / 2.0;
    p.view->setGeometry(int(std::lround(x)), int(std::lround(y)), s.width(), s.height());
}

void VXContainer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (const auto& p : placements_) place(p);
}

void VXContainer::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    // A child being destroyed has already cleared its QPointers when this event arrives, so null
    // records are dropped too; a child merely moved elsewhere is matched by its address.
    if (event->type() == QEvent::ChildRemoved)
        placements_.erase(std::remove_if(placements_.begin(), placements_.end(),
                                         [&](const Placement& p) { return !p.view || p.view == event->child(); }),
                          placements_.end());
}
