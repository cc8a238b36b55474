/*
 * Lays out the start screen from top to bottom: a drop area around the Open button, a row of two
 * framed buttons, a row of four links with captions, and two small lines at the foot. The
 * constructor makes every control once and stores it in the outlets inherited from
 * VXStartViewOutlets, from which the controller copies them. No clicks are connected here; the
 * view only paints its gradient, calls onShow at each showing and logs the first one.
 */
#include "Classes/Application/UserStories/VXStartView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cstdio>

#include "Classes/Common/Views/VXButton.h"
#include "Platform/VXServices/Qt/VXLocalizedTextField.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"
#include "Platform/VXServices/Qt/VXSOpenDragView.h"
#include "Platform/VXServices/VXSLocalization.h"

namespace {

QFont startFont(double size, bool bold = false) {
    QFont f("DejaVu Sans");
    f.setPointSizeF(size);
    f.setBold(bold);
    return f;
}

// A rounded frame, outlined or filled, as the picture behind a button's title.
QImage buttonFrame(QSize size, bool filled) {
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before anything is drawn; the corners
    // outside the rounded shape stay transparent.
    frame.fill(Qt::transparent);
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    // The filled form gets a pen with alpha 0, so only its brush shows.
    p.setPen(QPen(QColor(255, 255, 255, filled ? 0 : 110), 1.0));
    p.setBrush(filled ? QColor(255, 255, 255, 60) : QColor(255, 255, 255, 14));
    // A one-pixel pen is centred on its path, so the half-pixel inset keeps the outline within the
    // image and on whole pixels. At a height of 34 the radius is 17, which rounds the ends
    // completely.
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1.0, size.height() - 1.0), size.height() / 2.0, size.height() / 2.0);
    return frame;
}

VXButton* framedButton(const QString& title, QWidget* parent) {
    auto* b = new VXButton(parent);
    b->setText(title);
    b->setFont(startFont(12));
    b->setMouseOverFontColor(QColor(120, 190, 255));
    // The size has to be fixed before the two frames are drawn, since both are made to b->size()
    // and would otherwise not match the button.
    b->setFixedSize(190, 34);
    b->setImage(buttonFrame(b->size(), false));
    b->setAlternateImage(buttonFrame(b->size(), true));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

VXLocalizedTextField* caption(QWidget* parent, double size, const QColor& colour) {
    auto* l = new VXLocalizedTextField(parent);
    l->setFont(startFont(size));
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    return l;
}

}  // namespace

VXStartView::VXStartView(QWidget* parent) : QWidget(parent) {
    setObjectName("VXOpenImageController");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 20);
    column->setSpacing(16);
    // Together with the stretch of 3 further down, this splits the spare height two to three: 100
    // spare pixels become 40 above and 60 below, which lifts the group a little over the middle.
    column->addStretch(2);

    // The drop area, with the Open button in the middle.
    dragView_ = new VXSOpenDragView(this);
    dragView_->setMinimumSize(460, 220);
    dragView_->setMaximumWidth(640);
    auto* inside = new QVBoxLayout(dragView_);
    inside->setContentsMargins(24, 24, 24, 24);
    inside->addStretch(1);
    auto* dropLine = caption(dragView_, 16, QColor(235, 235, 235));
    dropLine->setStringValue("Drop your bracketed photos here");
    inside->addWidget(dropLine);
    auto* orLine = caption(dragView_, 11, QColor(150, 150, 150));
    orLine->setStringValue("or");
    inside->addWidget(orLine);
    openButton_ = framedButton(vxLocalizedQString("Open..."), dragView_);
    openButton_->setObjectName("openButton");
    inside->addWidget(openButton_, 0, Qt::AlignHCenter);
    inside->addStretch(1);
    column->addWidget(dragView_, 0, Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(24);
    buttons->addStretch(1);
    loadSampleImagesButton_ = framedButton(vxLocalizedQString("Load Sample Images"), this);
    loadSampleImagesButton_->setObjectName("loadSampleImagesButton");
    batchProcessingButton_ = framedButton(vxLocalizedQString("Batch Processing"), this);
    batchProcessingButton_->setObjectName("batchProcessingButton");
    buttons->addWidget(loadSampleImagesButton_);
    buttons->addWidget(batchProcessingButton_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(3);

    // The four links, each a button over its caption.
    auto* links = new QHBoxLayout;
    links->setSpacing(16);
    links->addStretch(1);
    // Takes the two outlets by reference, so the new widgets land in the members the controller
    // will copy. Both widgets are children of the view, while the layout holding them only
    // arranges them.
    const auto link = [&](QPointer<VXButton>& button, QPointer<VXLocalizedTextField>& title, const char* text,
                          const char* name) {
        auto* cell = new QVBoxLayout;
        cell->setSpacing(4);
        button = new VXButton(this);
        button->setObjectName(name);
        button->setText(vxLocalizedQString(text));
        button->setFont(startFont(12, true));
        button->setMouseOverFontColor(QColor(120, 190, 255));
        button->setMinimumSize(150, 28);
        button->setCursor(Qt::PointingHandCursor);
        title = caption(this, 10, QColor(160, 160, 160));
        title->setFixedWidth(190);
        title->setMinimumHeight(36);
        // Replaces the full centring set by caption(): with the shared minimum height, captions of
        // one line and of two start at the same level.
        title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        cell->addWidget(button, 0, Qt::AlignHCenter);
        cell->addWidget(title, 0, Qt::AlignHCenter);
        links->addLayout(cell);
    };
    link(appProductButton_, appProductTitle_, "Velmora", "appProductButton");
    link(appNewsButton_, appNewsTitle_, "What's New", "appNewsButton");
    link(appGuideButton_, appGuideTitle_, "User Guide", "appGuideButton");
    link(appPresetsButton_, appPresetsTitle_, "More Presets", "appPresetsButton");
    appNewsTitle_->setStringValue("See what has changed in this version");
    appGuideTitle_->setStringValue("Learn every tool step by step");
    links->addStretch(1);
    column->addLayout(links);

    versionLabel_ = caption(this, 9, QColor(120, 120, 120));
    copyrightLabel_ = caption(this, 9, QColor(120, 120, 120));
    column->addWidget(versionLabel_);
    column->addWidget(copyrightLabel_);
}

void VXStartView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The gradient spans the current height, so it is rebuilt at each paint. Halfway down, the red
    // value is (46 + 24) / 2 = 35.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(46, 46, 48));
    g.setColorAt(1, QColor(24, 24, 26));
    p.fillRect(rect(), g);
}

void VXStartView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs at each showing and before the log line, so when that line first appears the callback
    // has already returned.
    if (onShow) onShow();
    if (announced_) return;
    announced_ = true;
    std::fprintf(stderr, "%s\n", kShownLogLine);
    // Flushed so that a process waiting for this line gets it at once.
    std::fflush(stderr);
}
