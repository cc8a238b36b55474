/*
 * Builds and updates one popover row: a check mark, a name and a value under a transparent button
 * that takes the clicks. Setters store their value and refresh just the parts that depend on it;
 * before the view is loaded the refreshes skip the missing widgets, and viewDidLoad() then applies
 * everything stored. Highlighting is settled between the rows of a window by notification: the row
 * the pointer enters announces itself, and rows entered earlier hear it and drop their highlight.
 * The callbacks hold the controller weakly, so it must be owned by a shared_ptr before its view is
 * loaded.
 */
#include "Classes/Application/UserStories/Topbar/Controllers/HistoryPopover/VXHistoryPopoverCellController.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <climits>
#include <functional>

#include "Classes/Common/Views/VXBackgroundView.h"

namespace {

// Keeps the row's click button over the whole row, and tells the row it was resized.
class CoverFilter : public QObject {
public:
    CoverFilter(QWidget* cover, std::function<void()> resized, QObject* parent)
        : QObject(parent), cover_(cover), resized_(std::move(resized)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && cover_) {
            // The button is not in the row's layout, so nothing else would size it. It is raised
            // above the labels so that a click anywhere in the row lands on it.
            cover_->setGeometry(static_cast<QWidget*>(watched)->rect());
            cover_->raise();
            resized_();
        }
        // The event is never consumed, so the row still handles its own resize.
        return false;
    }

private:
    // Becomes null when the button is destroyed, which the filter checks before use.
    QPointer<QWidget> cover_;
    std::function<void()> resized_;
};

void setTextColor(QLabel* label, const QColor& color) {
    if (!label) return;
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

// An empty name or value turns into a single space, so the labels always hold some text.
QString shown(const std::string& text) { return text.empty() ? QStringLiteral(" ") : QString::fromStdString(text); }

}  // namespace

VXHistoryPopoverCellController::VXHistoryPopoverCellController()
    : ns::ViewController("VXHistoryPopoverCellController") {}

// Ends the observation that mouseEntered() may have left in the notification centre.
VXHistoryPopoverCellController::~VXHistoryPopoverCellController() { removeObservers(); }

void VXHistoryPopoverCellController::loadView() {
    auto* background = new VXBackgroundView;
    viewBackground_ = background;
    background->setFixedHeight(19);
    auto* row = new QHBoxLayout(background);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(6);
    selectedCheck_ = new QLabel(QStringLiteral("\u2713"), background);
    selectedCheck_->setFixedWidth(12);
    row->addWidget(selectedCheck_);
    lblName_ = new QLabel(background);
    // The row's width decides the label's, never the name's length.
    lblName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(lblName_, 1);
    lblValue_ = new QLabel(background);
    lblValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(lblValue_);
    auto* button = new QPushButton(background);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    button->setFocusPolicy(Qt::NoFocus);
    clickButton_ = button;
    // Empty if the controller is not yet held by a shared_ptr; clicks and resizes would then be
    // silently ignored.
    std::weak_ptr<VXHistoryPopoverCellController> weak = weak_from_this();
    QObject::connect(button, &QPushButton::clicked, background, [weak] {
        if (auto self = weak.lock()) self->clickDetected();
    });
    // The filter is a child of the row and goes with it. The name is refreshed on each resize
    // because the new width decides whether it is cut.
    background->installEventFilter(new CoverFilter(
        button,
        [weak] {
            if (auto self = weak.lock()) self->refreshName();
        },
        background));
    setView(background);
}

void VXHistoryPopoverCellController::viewDidLoad() {
    refreshName();
    refreshValue();
    refreshColors();
    refreshCheck();
}

void VXHistoryPopoverCellController::setName(const std::string& name) {
    if (name == name_) return;
    name_ = name;
    refreshName();
}

void VXHistoryPopoverCellController::setValue(const std::string& value) {
    if (value == value_) return;
    value_ = value;
    refreshValue();
}

void VXHistoryPopoverCellController::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    refreshColors();
    refreshCheck();
}

void VXHistoryPopoverCellController::setDimmed(bool dimmed) {
    if (dimmed == dimmed_) return;
    dimmed_ = dimmed;
    refreshColors();
}

void VXHistoryPopoverCellController::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    refreshColors();
}

void VXHistoryPopoverCellController::refreshName() {
    if (!lblName_) return;
    const QString text = shown(name_);
    lblName_->setText(text);
    // The whole name as a tool tip only when the label cuts it.
    const int needed = lblName_->fontMetrics().boundingRect(QRect(0, 0, INT_MAX, INT_MAX), 0, text).width();
    lblName_->setToolTip(needed > lblName_->contentsRect().width() ? text : QString());
}

void VXHistoryPopoverCellController::refreshValue() {
    if (lblValue_) lblValue_->setText(shown(value_));
}

void VXHistoryPopoverCellController::refreshColors() {
    // Highlight wins over dimming: a dimmed row under the pointer uses the normal text colour and
    // returns to the dimmed one when the highlight goes.
    const QColor text = dimmed_ && !highlighted_ ? dimmedTextColor() : textColor();
    setTextColor(lblName_, text);
    setTextColor(lblValue_, text);
    setTextColor(selectedCheck_, text);
    if (viewBackground_) viewBackground_->setBackgroundColor(highlighted_ ? highlightColor() : QColor(Qt::transparent));
}

void VXHistoryPopoverCellController::refreshCheck() {
    // A hidden check takes no room in the layout, so the name of an unselected row starts 18
    // pixels further left: 12 for the check and 6 for the spacing.
    if (selectedCheck_) selectedCheck_->setVisible(selected_);
}

void VXHistoryPopoverCellController::clickDetected() {
    // The row is identified to the delegate by its level alone, and a click after the delegate has
    // gone does nothing.
    if (auto d = delegate.lock()) d->didSelectCellWithLevel(level_);
}

void VXHistoryPopoverCellController::mouseEntered(const QPoint& globalMouse) {
    QWidget* row = view();
    // The pointer is checked against the row's own rectangle, so a call with a position outside it
    // clears the highlight and announces nothing.
    if (!row->rect().contains(row->mapFromGlobal(globalMouse))) {
        setHighlighted(false);
        return;
    }
    // The window serves as the notification's sender, which keeps rows in other windows out of the
    // exchange. It is looked up at each entry, so the observation follows the row if it has moved
    // to another window.
    const void* window = row->window();
    ns::NotificationCenter::defaultCenter().post(
        kVXHistoryPopoverCellMouseInsideNotification, window,
        ns::Dictionary{{kVXHistoryPopoverCellMouseInsideKey, ns::Value::object(shared_from_this())}});
    // Dropping the earlier observation first keeps a row that is entered again and again from
    // collecting several.
    removeObservers();
    std::weak_ptr<VXHistoryPopoverCellController> weak = weak_from_this();
    mouseInsideObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
        kVXHistoryPopoverCellMouseInsideNotification, window, [weak](const ns::Notification& n) {
            if (auto self = weak.lock()) self->mouseDidEnter(n);
        });
    setHighlighted(true);
}

void VXHistoryPopoverCellController::mouseDidEnter(const ns::Notification& notification) {
    const auto it = notification.userInfo.find(kVXHistoryPopoverCellMouseInsideKey);
    const auto cell = it == notification.userInfo.end()
                          ? nullptr
                          : it->second.objectAs<VXHistoryPopoverCellController>();
    // With no cell in the notification the pointer is null and never equals this, so the row drops
    // its highlight.
    setHighlighted(cell.get() == this);
}
