/*
 * Supplies an empty widget one pixel high as its view and deletes it on destruction, provided the
 * view was ever loaded.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXParamHeaderViewController/VXParamHeaderViewController.h"

#include <QWidget>

VXParamHeaderViewController::VXParamHeaderViewController() : VXBundleViewController("VXParamHeaderViewController") {}

VXParamHeaderViewController::~VXParamHeaderViewController() {
    if (isViewLoaded()) delete view();
}

void VXParamHeaderViewController::loadView() {
    auto* view = new QWidget;
    view->setFixedHeight(1);
    setView(view);
}
