#include "Classes/Application/Window/VXWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "Classes/Common/VXNotificationNames.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/UserDefaults.h"

void VXWindow::locateDefault() {
    const QSize minimum = minimumSize();
    const QSize size(int(std::lround(minimum.width() * 1.2)), int(std::lround(minimum.height() * 1.2)));
    QRect frame(QPoint(0, 0), size);
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        frame.moveCenter(screen->availableGeometry().center());
    setGeometry(frame);
    saveInfo();
}

void VXWindow::saveInfo() {
    const QSize minimum = minimumSize();
    if (minimum.width() <= 0 && minimum.height() <= 0) return;
    const QRect g = geometry();
    if (g.width() < minimum.width() && g.height() < minimum.height()) return;
    const std::string text = ns::stringFromRect(ns::Rect(g.x(), g.y(), g.width(), g.height()));
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    const auto stored = defaults.objectForKey(kVXCachedWindowSizeKey);
    if (stored && stored->asString() && *stored->asString() == text) return;
    defaults.setString(kVXCachedWindowSizeKey, text);
    defaults.synchronize();
}

void VXWindow::switchFitScreen() {
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
}
