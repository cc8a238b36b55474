/*
 * Runs a given completion before returning and skips an empty one, since calling an empty
 * std::function throws.
 */
#include "Classes/Application/UserStories/Preview/Controllers/VXBlurProgressView/VXBlurProgressView.h"

VXBlurProgressView::VXBlurProgressView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VXBlurProgressView::showWithContentsOfView(QWidget*, const std::function<void()>& completion) {
    if (completion) completion();
}
