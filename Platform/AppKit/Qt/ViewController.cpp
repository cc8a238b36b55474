/*
 * Makes a view on first request and deletes it only while it has no parent, since a parent widget
 * owns its children.
 */
#include "Platform/AppKit/Qt/ViewController.h"

namespace ns {

ViewController::ViewController(std::string nibName, std::string nibBundlePath)
    : nibName_(std::move(nibName)), nibBundlePath_(std::move(nibBundlePath)) {}

ViewController::~ViewController() {
    // A view placed in a window belongs to that window.
    if (view_ && !view_->parent()) delete view_.data();
}

QWidget* ViewController::view() {
    if (!view_) {
        loadView();
        // An override of loadView may set no view; callers still get a widget.
        if (!view_) view_ = new QWidget;
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(QWidget* view) {
    if (view_ && view_ != view && !view_->parent()) delete view_.data();
    view_ = view;
}

void ViewController::loadView() { setView(new QWidget); }

}  // namespace ns
