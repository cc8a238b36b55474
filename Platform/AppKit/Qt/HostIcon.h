#pragma once

#include <QIcon>
#include <QLabel>
#include <QList>
#include <QSize>
#include <QString>

#include <string>

// The icon of the program that hosts one of our small windows (a filter's wait window inside an
// image editor, the launcher's alert over the catalogue program that started it). Header-only:
// the filter module and the launcher link no Qt part of the stand-ins.
namespace ns {

// The host's own window icon when it set one (a host we run inside), else the icon the desktop's
// theme has under the name of the host's program; null when neither is there.
inline QIcon hostIcon(const QIcon& windowIcon, const std::string& hostExecutable) {
    if (!windowIcon.isNull()) return windowIcon;
    const std::string name = hostExecutable.substr(hostExecutable.find_last_of('/') + 1);
    return name.empty() ? QIcon() : QIcon::fromTheme(QString::fromStdString(name));
}

// A label named "hostIcon" showing the icon at its own (largest) size, top left; without an
// icon an empty 50 x 50 area stands there.
inline QLabel* makeHostIconView(const QIcon& icon, QWidget* parent) {
    auto* view = new QLabel(parent);
    view->setObjectName("hostIcon");
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const QList<QSize> sizes = icon.availableSizes();
    const QSize size = icon.isNull() || sizes.isEmpty() ? QSize(50, 50) : sizes.last();
    if (!icon.isNull()) view->setPixmap(icon.pixmap(size));
    view->setFixedSize(size);
    return view;
}

}  // namespace ns
