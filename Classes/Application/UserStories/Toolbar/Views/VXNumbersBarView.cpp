/*
 * Lays out a centred row of numbered cells, black at the left end to white at the right, and keeps
 * track of which are selected. Pointer and click take separate paths: crossing an unselected cell
 * runs its callback, which sends the bar's action, while a click flips the cell's selection and
 * reaches the bar's delegate as a count. Selection and hover live in the cells alone, and the bar
 * works out its lists from them at each call, so there is no second copy to keep in step. Fading
 * changes opacity only, so a cell at alpha 0 is still a visible widget that takes the mouse.
 */
#include "Classes/Application/UserStories/Toolbar/Views/VXNumbersBarView.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kFadeMilliseconds = 250;

void fade(QObject* owner, QGraphicsOpacityEffect* effect, double alpha, bool animated) {
    if (!effect) return;
    if (!animated) {
        effect->setOpacity(alpha);
        return;
    }
    // No start value is set, so the fade begins at the opacity the effect has at that moment and
    // does not jump when an earlier fade was cut short.
    auto* animation = new QPropertyAnimation(effect, "opacity", owner);
    animation->setDuration(kFadeMilliseconds);
    animation->setEndValue(alpha);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace

// ---- cell ----

VXNumbersBarCell::VXNumbersBarCell(QWidget* parent) : QWidget(parent) {
    opacity_ = new QGraphicsOpacityEffect(this);
    opacity_->setOpacity(1);
    setGraphicsEffect(opacity_);
}

void VXNumbersBarCell::setMouseOver(bool over) {
    if (over == mouseOver_) return;
    mouseOver_ = over;
    update();
}

void VXNumbersBarCell::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    update();
}

// Only the label: the patch's brightness is set separately, and activeNumbers() reports this
// value.
void VXNumbersBarCell::setNumber(int64_t number) {
    number_ = number;
    update();
}

void VXNumbersBarCell::setBackgroundIntensity(double intensity) {
    backgroundIntensity_ = std::clamp(intensity, 0.0, 1.0);
    update();
}

void VXNumbersBarCell::setAlpha(double alpha, bool animated) {
    // The target is recorded at once, so alpha() already gives the end value while the effect is
    // still on its way there.
    alpha_ = alpha;
    fade(this, opacity_, alpha, animated);
}

void VXNumbersBarCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF bounds = rect();
    const int level = int(std::lround(backgroundIntensity_ * 255));
    p.fillRect(bounds, QColor(level, level, level));
    const QColor orange(255, 137, 24);
    if (enabled_) {
        p.fillRect(bounds, orange);
    } else if (mouseOver_) {
        p.setPen(QPen(orange, 2));
        // The 2-pixel pen is centred on its path, so the inset of 1 keeps the whole outline inside
        // the cell instead of having its outer half clipped.
        p.drawRect(bounds.adjusted(1, 1, -1, -1));
    }
    // The text follows the grey patch even when orange covers it. With eleven cells, 0 to 5
    // (intensity up to 0.5) get light digits and 6 to 10 (from 0.6) get dark ones.
    const int text = int(std::lround(textWhite() * 255));
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font("DejaVu Sans");
    font.setPixelSize(10);
    p.setFont(font);
    p.setPen(QColor(text, text, text));
    p.drawText(bounds, Qt::AlignCenter, QString::number(number_));
}

void VXNumbersBarCell::hoverChanged(bool over) {
    // The flag must change before the callback runs, because the bar's action may ask for
    // activeNumbers(): on entering the cell is then already in the list, on leaving already out of
    // it.
    setMouseOver(over);
    // A selected cell counts as active with or without the pointer, so crossing it changes nothing
    // worth reporting. The region test also silences cells that are shown but fully clipped or
    // covered.
    if (callback_ && !enabled_ && isVisible() && !visibleRegion().isEmpty()) callback_();
}

void VXNumbersBarCell::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hoverChanged(true);
}

void VXNumbersBarCell::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hoverChanged(false);
}

void VXNumbersBarCell::mousePressEvent(QMouseEvent*) {
    // Flipped before the delegate is told, since the bar counts the selected cells inside that
    // call.
    enabled_ = !enabled_;
    update();
    if (delegate_) delegate_->cellStateDidChage(this);
}

// ---- bar ----

VXNumbersBarView::VXNumbersBarView(QWidget* parent, const QRect& frame) : QWidget(parent) {
    // The frame has to be set first: positionCells() reads width() and height(). As this is a
    // constructor, the virtual call runs this class's version, so a subclass must lay out its own
    // cells itself.
    setGeometry(frame);
    configureBackgroundView();
    positionCells();
}

const std::vector<QColor>& VXNumbersBarView::contentColors() {
    static const std::vector<QColor> colors = {
        QColor(255, 255, 255), QColor(176, 90, 33),  QColor(176, 164, 33), QColor(200, 204, 94),
        QColor(97, 176, 33),   QColor(33, 176, 110), QColor(35, 118, 166), QColor(36, 53, 159),
        QColor(116, 39, 244),  QColor(238, 45, 199), QColor(255, 0, 0)};
    return colors;
}

void VXNumbersBarView::configureBackgroundView() {
    auto* background = new QWidget(this);
    background->setObjectName("backgroundView");
    background->setAttribute(Qt::WA_TransparentForMouseEvents);
    background->setGeometry(rect());
    // fadeUnselected() looks up this effect through the widget, so the background needs one from
    // the start.
    background->setGraphicsEffect(new QGraphicsOpacityEffect(background));
    background->lower();
    backgroundView_ = background;
}

void VXNumbersBarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (backgroundView_) backgroundView_->setGeometry(rect());
}

void VXNumbersBarView::removeCells() {
    for (const auto& cell : cells_) {
        if (!cell) continue;
        cell->hide();
        // Deletion waits for the event loop, so a cell can be replaced while one of its own event
        // handlers is still running; hide() takes it off the screen meanwhile.
        cell->deleteLater();
    }
    cells_.clear();
}

void VXNumbersBarView::positionCells() {
    removeCells();
    const int n = int(contentColors().size());
    // The row is n pitches less the 3-pixel gap after the last cell. For 11 cells in a width of
    // 264: (-242 + 264 + 3) * 0.5 = 12.5, so the first cell starts at 12 and the last ends at 251.
    const int firstX = int(std::floor((n * -kCellPitch + width() + 3) * 0.5));
    const int y = int(std::lround((height() - 19) * 0.5));
    std::vector<QPointer<QWidget>> made;
    for (int i = 0; i < n; ++i) {
        auto* cell = new VXNumbersBarCell(this);
        cell->setObjectName(QString("cell_%1").arg(i));
        cell->setGeometry(i * kCellPitch + firstX, y, kCellWidth, kCellHeight);
        cell->setDelegate(this);
        // Even steps from 0 to 1, so cell 3 of eleven gets 0.3. The test avoids dividing by zero
        // for a single cell.
        cell->setBackgroundIntensity(n > 1 ? double(i) / (n - 1) : 0.0);
        cell->setContentColor(Qt::white);
        cell->setNumber(i);
        cell->setCallback([this] { sendAction(); });
        cell->show();
        made.emplace_back(cell);
    }
    setCells(std::move(made));
}

std::vector<VXNumbersBarCell*> VXNumbersBarView::numberCells() const {
    std::vector<VXNumbersBarCell*> out;
    // The cast drops cells that were deleted elsewhere, whose pointer is null, and widgets of
    // another class that a subclass put in the row.
    for (const auto& c : cells_)
        if (auto* cell = dynamic_cast<VXNumbersBarCell*>(c.data())) out.push_back(cell);
    return out;
}

std::vector<QWidget*> VXNumbersBarView::selectedCells() const {
    std::vector<QWidget*> out;
    for (VXNumbersBarCell* cell : numberCells())
        if (cell->enabled()) out.push_back(cell);
    return out;
}

std::vector<QWidget*> VXNumbersBarView::unselectedCells() const {
    const auto selected = selectedCells();
    std::vector<QWidget*> out;
    // Walks cells_ and not numberCells(), so a subclass's other widgets are returned as well.
    for (const auto& cell : cells_)
        if (cell && std::find(selected.begin(), selected.end(), cell.data()) == selected.end()) out.push_back(cell);
    return out;
}

std::vector<QWidget*> VXNumbersBarView::activeCells() const {
    std::vector<QWidget*> out;
    for (VXNumbersBarCell* cell : numberCells())
        if (cell->enabled() || cell->mouseOver()) out.push_back(cell);
    return out;
}

std::vector<int64_t> VXNumbersBarView::activeNumbers() const {
    std::vector<int64_t> out;
    // The cast needs no check because activeCells() takes its widgets from numberCells().
    for (QWidget* w : activeCells()) out.push_back(static_cast<VXNumbersBarCell*>(w)->number());
    return out;
}

void VXNumbersBarView::fadeUnselected(double alpha) {
    backgroundAlpha_ = alpha;
    if (backgroundView_)
        fade(this, qobject_cast<QGraphicsOpacityEffect*>(backgroundView_->graphicsEffect()), alpha, true);
    // Selected cells keep their opacity; an unselected cell under the pointer fades with the rest.
    for (QWidget* w : unselectedCells())
        if (auto* cell = dynamic_cast<VXNumbersBarCell*>(w)) cell->setAlpha(alpha, true);
}

void VXNumbersBarView::showUnactiveNumbersBarCells() { fadeUnselected(1); }

void VXNumbersBarView::hideUnactiveNumbersBarCells() { fadeUnselected(0); }

void VXNumbersBarView::resetCells() {
    for (VXNumbersBarCell* cell : numberCells()) {
        // Cells that were not selected keep the alpha they have.
        if (!cell->enabled()) continue;
        cell->setEnabled(false);
        cell->setAlpha(0, true);
    }
}

void VXNumbersBarView::sendAction() {
    if (action_) action_(this);
}

void VXNumbersBarView::cellStateDidChange() {
    if (delegate_) delegate_->selectedCellCountDidChange(int64_t(selectedCells().size()));
}
