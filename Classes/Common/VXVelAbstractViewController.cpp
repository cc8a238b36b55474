/*
 * Carries a control's click to the document: the controller turns the sender into a mark, and the
 * view model passes it on if the reaction object still lives.
 */
#include "Classes/Common/VXVelAbstractViewController.h"

#include <QObject>
#include <QVariant>

#include "Platform/VXClasses/NSBundle+VXAdditions.h"

void VXVelAbstractViewModel::reactionWithMark(int64_t mark) {
    if (auto r = reaction.lock()) r->reactionMark(mark);
}

VXVelAbstractViewController::VXVelAbstractViewController(const std::string& nibName, const std::string&)
    : VXAbstractViewController(nibName, VXBundleAdditions::appBundle().bundlePath()) {}

void VXVelAbstractViewController::onReaction(const QObject* sender) {
    std::string identifier;
    if (sender) {
        const QVariant vx = sender->property("vxIdentifier");
        // A property that is set but empty still wins over the object name, and so gives −1.
        identifier = vx.isValid() ? vx.toString().toStdString() : sender->objectName().toStdString();
    }
    const int64_t mark = identifier.empty() || !resolver_ ? -1 : resolver_->markForIdentifier(identifier);
    if (auto model = velViewModel()) model->reactionWithMark(mark);
}
