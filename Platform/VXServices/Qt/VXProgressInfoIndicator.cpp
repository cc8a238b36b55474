/*
 * Shows a small busy panel with a title over a host widget. The panel is a child of the host and
 * watches its resize events to stay centred. It is created on first use, kept when hidden, and
 * rebuilt only when another host is given or the old panel was destroyed with its host.
 */
#include "Platform/VXServices/Qt/VXProgressInfoIndicator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

namespace {
// Keeps the panel centred on its host as the host resizes.
class VXProgressInfoPanel : public QWidget {
public:
    explicit VXProgressInfoPanel(QWidget* host) : QWidget(host) {
        // Clicks pass through the panel to the host, so it does not block the view beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // A plain QWidget subclass does not paint a style sheet background without this attribute.
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet("#VXProgressInfoPanel { background: rgba(30, 30, 30, 200); "
                      "border-radius: 8px; } QLabel { color: white; }");
        setObjectName("VXProgressInfoPanel");
        host->installEventFilter(this);
    }
    void recentre() {
        // The size must be settled before the position is worked out: a panel 120 wide on a host
        // 400 wide goes to x = 140.
        adjustSize();
        if (QWidget* host = parentWidget())
            move((host->width() - width()) / 2, (host->height() - height()) / 2);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) recentre();
        // Returning false lets the host handle its own events, the resize included.
        return false;
    }
};
}  // namespace

VXProgressInfoIndicator::VXProgressInfoIndicator() = default;

VXProgressInfoIndicator::~VXProgressInfoIndicator() { delete panel_.data(); }

void VXProgressInfoIndicator::showProgressForView(QWidget* view, const std::string& title) {
    if (!view) return;
    // The event filter is installed on the host in the constructor, so a panel cannot simply be
    // moved to another one.
    if (panel_ && panel_->parentWidget() != view) {
        delete panel_.data();
        panel_ = nullptr;
    }
    if (!panel_) {
        auto* panel = new VXProgressInfoPanel(view);
        auto* layout = new QHBoxLayout(panel);
        layout->setContentsMargins(14, 10, 14, 10);
        auto* spinner = new QProgressBar(panel);
        spinner->setRange(0, 0);  // busy
        spinner->setTextVisible(false);
        spinner->setFixedSize(60, 8);
        label_ = new QLabel(panel);
        layout->addWidget(spinner);
        layout->addWidget(label_);
        panel_ = panel;
    }
    label_->setText(QString::fromStdString(title));
    // Runs after the text is set because a new title changes the panel's width. The cast holds
    // since panel_ is only given a VXProgressInfoPanel here.
    static_cast<VXProgressInfoPanel*>(panel_.data())->recentre();
    panel_->raise();
    panel_->show();
}

void VXProgressInfoIndicator::hideProgress() {
    if (panel_) panel_->hide();
}

// Tests for an explicit hide rather than real visibility, so it stays true while the host itself
// is off screen.
bool VXProgressInfoIndicator::isShown() const { return panel_ && !panel_->isHidden(); }

std::string VXProgressInfoIndicator::title() const { return label_ ? label_->text().toStdString() : std::string(); }

QWidget* VXProgressInfoIndicator::hostView() const { return panel_ ? panel_->parentWidget() : nullptr; }
