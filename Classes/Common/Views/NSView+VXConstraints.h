#pragma once

#include <cstdint>

class QWidget;

// Layout helpers over views: a view kept the size of its superview as that one resizes.
namespace VXViewConstraints {

// Adds the view as a subview; with alignment 0 it fills the receiver from then on. Any other
// alignment only adds it.
void addSubview(QWidget* superview, QWidget* view, int64_t alignment);
// Keeps a view that has a superview at the superview's size; nothing without one.
void addSuperviewSizedConstraints(QWidget* view);

}  // namespace VXViewConstraints
