#pragma once

#include <QImage>
#include <any>
#include <memory>

#include "Platform/AppKit/MenuItem.h"

// A plain menu item of the services framework: the platform item with an on/off state, an image
// and the object it stands for.
class VXAbstractMenuItem : public ns::MenuItem {
public:
    using ns::MenuItem::MenuItem;
    // A separator line: no title, no action, never enabled.
    static std::shared_ptr<VXAbstractMenuItem> separatorItem() {
        auto item = std::make_shared<VXAbstractMenuItem>();
        item->markAsSeparator();
        return item;
    }

    // 0 off, 1 on, −1 mixed.
    int state() const { return state_; }
    void setState(int s) { state_ = s; }
    const QImage& image() const { return image_; }
    void setImage(QImage image) { image_ = std::move(image); }
    const std::any& representedObject() const { return representedObject_; }
    void setRepresentedObject(std::any object) { representedObject_ = std::move(object); }

private:
    int state_ = 0;
    QImage image_;
    std::any representedObject_;
};
