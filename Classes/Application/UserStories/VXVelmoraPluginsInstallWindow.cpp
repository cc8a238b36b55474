/*
 * Extends the plug-in install window with a check mark beside the status text of each installed
 * host, and with a fade-in of the content. loadInterface() creates one hidden mark per host row,
 * and each status update then runs the base version before showing or hiding its mark. The offset
 * of a mark is kept in constraints_, so a resized row can have its mark placed again without
 * measuring the text anew.
 */
#include "Classes/Application/UserStories/VXVelmoraPluginsInstallWindow.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPropertyAnimation>
#include <cmath>
#include <functional>

namespace {

// A check mark in the installed colour.
QPixmap installedMark(const QColor& color) {
    QPixmap mark(12, 12);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(2, 6.5), QPointF(5, 9.5), QPointF(10, 2.5)}));
    return mark;
}

// Calls back when the watched widget changes size, so the marks follow their rows.
class ResizeWatcher : public QObject {
public:
    ResizeWatcher(QWidget* watched, std::function<void()> onResize)
        : QObject(watched), onResize_(std::move(onResize)) {
        // Being a child of the watched widget, the watcher is deleted along with it, so callers
        // need not keep the pointer.
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Resize && onResize_) onResize_();
        return QObject::eventFilter(object, event);
    }

private:
    std::function<void()> onResize_;
};

}  // namespace

// The components are fractions of full scale: 0.549 is about 140 of 255, a mid grey.
QColor VXVelmoraPluginsInstallWindow::notInstalledTextColor() const { return QColor::fromRgbF(0.549f, 0.549f, 0.549f, 1); }
QColor VXVelmoraPluginsInstallWindow::installedTextColor() const { return QColor::fromRgbF(0, 0.608f, 0.584f, 1); }

void VXVelmoraPluginsInstallWindow::loadInterface(QWidget* contentView) {
    VXSPluginsInstallWindow::loadInterface(contentView);
    const QPixmap mark = installedMark(installedTextColor());
    for (const VXSPluginHost host : kVXSPluginHosts) {
        QWidget* row = hostRow(host);
        // A host without a row gets no mark, which is why the later steps test the icon for null.
        if (!row) continue;
        auto* icon = new QLabel(row);
        icon->setPixmap(mark);
        // No layout manages the mark, so it needs its size set by hand; placeIcon() uses its
        // height. It stays hidden until its host is found to be installed.
        icon->resize(icon->sizeHint());
        icon->hide();
        icons_[slot(host)] = icon;
        new ResizeWatcher(row, [this, host] { placeIcon(host); });
    }
}

void VXVelmoraPluginsInstallWindow::awakeFromNib() {
    // Fade the content in; the effect's opacity is the content view's alpha.
    if (QWidget* content = contentView()) {
        auto* effect = new QGraphicsOpacityEffect(content);
        // Made transparent before it is attached, so the content is not drawn in full ahead of the
        // fade. The animation is linear by default: 100 of its 200 ms in, the opacity is 0.5.
        effect->setOpacity(0);
        content->setGraphicsEffect(effect);
        contentAlpha_ = 0;
        auto* fade = new QPropertyAnimation(effect, "opacity", content);
        fade->setObjectName("opacity");
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setDuration(200);
        fade_ = fade;
        // Once shown in full, the content draws without the effect.
        QObject::connect(fade, &QPropertyAnimation::finished, content, [content] { content->setGraphicsEffect(nullptr); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
        // Holds the value the fade is heading for, not the opacity at this moment, which has only
        // begun to rise.
        contentAlpha_ = 1;
    }
    updateUI();
    adjustInstallerStatus();
    VXSPluginsInstaller* installer = pluginsInstaller();
    // The checks are started last, so the first refresh above does not wait for them.
    installer->checkAndUpdatePluginsAsync();
    installer->validatePhotoshopInstallStatusAsync();
    installer->validateLightroomInstallStatusAsync();
    installer->validateApertureInstallStatusAsync();
    installer->validateElementsInstallStatusAsync();
}

void VXVelmoraPluginsInstallWindow::updatePhotoshopPluginInstallStatus() {
    // The base version goes first because the mark is placed by the width of the status text,
    // which has to be final when it is measured. The three methods below keep the same order.
    VXSPluginsInstallWindow::updatePhotoshopPluginInstallStatus();
    updateInstalledIcon(VXSPluginHost::Photoshop);
}

void VXVelmoraPluginsInstallWindow::updateLightroomPluginInstallStatus() {
    VXSPluginsInstallWindow::updateLightroomPluginInstallStatus();
    updateInstalledIcon(VXSPluginHost::Lightroom);
}

void VXVelmoraPluginsInstallWindow::updateAperturePluginInstallStatus() {
    VXSPluginsInstallWindow::updateAperturePluginInstallStatus();
    updateInstalledIcon(VXSPluginHost::Aperture);
}

void VXVelmoraPluginsInstallWindow::updateElementsPluginInstallStatus() {
    VXSPluginsInstallWindow::updateElementsPluginInstallStatus();
    updateInstalledIcon(VXSPluginHost::Elements);
}

void VXVelmoraPluginsInstallWindow::updateInstalledIcon(VXSPluginHost host) {
    QLabel* icon = icons_[slot(host)];
    if (!pluginsInstaller()->isPluginInstalled(host)) {
        // The stored offset is left alone here: a later resize may still move the hidden mark, but
        // placeIcon() never shows it.
        if (icon) icon->hide();
        return;
    }
    QLabel* field = statusField(host);
    if (!field) return;
    const double textWidth = QFontMetricsF(field->font()).horizontalAdvance(field->text());
    const double iconWidth = icon ? icon->sizeHint().width() : 0;
    // The text is centred on the anchor, so this puts the mark just left of it.
    constraints_[slot(host)].constant = -(iconWidth + textWidth * 0.5);
    // Marks the offset as valid. It must be set before placeIcon(), which does nothing without it.
    constraints_[slot(host)].installed = true;
    placeIcon(host);
    if (icon) icon->show();
}

void VXVelmoraPluginsInstallWindow::placeIcon(VXSPluginHost host) {
    QLabel* icon = icons_[slot(host)];
    QLabel* field = statusField(host);
    if (!icon || !field || !constraints_[slot(host)].installed) return;
    // The field's geometry and the mark's position are both relative to their parent, so they
    // agree only while the two share the same parent widget. In a field 20 high, a mark 12 high
    // sits (20 - 12) / 2 = 4 below its top.
    const QRect frame = field->geometry();
    const double anchorX = frame.x() + frame.width() * 0.5;
    icon->move(int(std::lround(anchorX + constraints_[slot(host)].constant)),
               frame.y() + (frame.height() - icon->height()) / 2);
}
