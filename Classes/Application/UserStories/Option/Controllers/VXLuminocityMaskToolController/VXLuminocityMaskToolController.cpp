/*
 * Shows a panel for picking brightness zones from a row of numbered grey cells. A clicked cell
 * toggles itself, then its action reaches the bar's cellPressed(), which sends the bar's action to
 * the panel, and the panel ends in validateZonesVisibility(). Selection set from code takes no
 * such path, so the code that sets it must start the update itself. Apply and Cancel go to a
 * weakly held delegate.
 */
#include "Classes/Application/UserStories/Option/Controllers/VXLuminocityMaskToolController/VXLuminocityMaskToolController.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "Classes/Application/UserStories/Option/Controllers/VXOptionBarControls.h"
#include "Classes/Common/Views/VXBundleImage.h"

VX_REGISTER_CLASS(VXLuminocityMaskToolController)

namespace {

QColor grey(int level) { return QColor(level, level, level); }

}  // namespace

// ---- cell ----

VXLuminocityMaskCell::VXLuminocityMaskCell(QWidget* parent) : VXSView(parent) {}

// The button and its layout are made at the first call and reused later. Reach it through this
// method, since button_ is null until then.
VXButton* VXLuminocityMaskCell::button() {
    if (!button_) {
        auto* b = new VXButton(this);
        b->setObjectName("button");
        QFont font("Roboto", 12);
        font.setStyleName("Regular");
        b->setFont(font);
        b->setAlternateImage(VXBundleImage::imageNamed("luminosity_zone_on"));
        auto* fill = new QHBoxLayout(this);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(b);
        QObject::connect(b, &QAbstractButton::clicked, this, [this] {
            // The selection flips before the action runs, so whoever is told reads the new state.
            setSelected(!isSelected());
            if (action_) action_(this);
        });
        button_ = b;
    }
    return button_;
}

void VXLuminocityMaskCell::setNumber(int64_t number) {
    number_ = number;
    button()->setText(QString::number(number));
    // The limit is fixed, not worked out from the number of cells. With eleven cells, cell 5 has a
    // background of 128 and a white title, and cell 6 has 153 and a dark one.
    titleColor_ = number < 6 ? grey(255) : grey(64);
    button()->setFontColor(isSelected() ? grey(0) : titleColor_);
    // Only cells 0 and 1 get a border; the invalid colour given to the others is what paintEvent()
    // tests to skip drawing.
    borderColor_ = number == 0 ? grey(58) : number == 1 ? grey(64) : QColor();
    update();
}

// Does not run the action, so code can set the state without a notice going out. Deselecting
// restores the colour chosen by setNumber(), which should therefore run first.
void VXLuminocityMaskCell::setSelected(bool selected) {
    VXButton* b = button();
    b->setPushed(selected);
    b->setImage(selected ? b->alternateImage() : QImage());
    b->setFontColor(selected ? grey(0) : titleColor_);
}

void VXLuminocityMaskCell::paintEvent(QPaintEvent* event) {
    VXSView::paintEvent(event);
    if (!borderColor_.isValid()) return;
    QPainter p(this);
    p.setPen(QPen(borderColor_, 1));
    // A pen one unit wide is centred on its line, so the half-unit inset keeps it inside the cell:
    // at a width of 20 the sides lie at 0.5 and 19.5 and cover 0 to 1 and 19 to 20.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// ---- bar ----

VXLuminocityMaskNumbersBarView::VXLuminocityMaskNumbersBarView(QWidget* parent) : VXNumbersBarView(parent) {
    positionCells();
}

void VXLuminocityMaskNumbersBarView::positionCells() {
    removeCells();
    // A widget takes one layout at a time, so the old one must go before the new row is made; on
    // the first run there is none and the delete does nothing.
    delete layout();
    const int n = int(contentColors().size());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kGap);
    std::vector<QPointer<QWidget>> made;
    for (int i = 0; i < n; ++i) {
        auto* cell = new VXLuminocityMaskCell(this);
        cell->setObjectName(QString("cell_%1").arg(i));
        // Spreads the greys evenly from black to white, using only the count of the content
        // colours. With eleven cells, cell 3 gives 76.5, rounded to 77. A lone cell is black,
        // which avoids dividing by zero.
        const int level = n > 1 ? int(std::lround(255.0 * i / (n - 1))) : 0;
        cell->setBackgroundColor(grey(level));
        cell->setNumber(i);
        cell->setFixedWidth(kZoneButtonWidth);
        cell->setAction([this](VXLuminocityMaskCell* c) { cellPressed(c); });
        row->addWidget(cell);
        made.emplace_back(cell);
    }
    setCells(std::move(made));
    // There is one gap fewer than there are cells: three cells take three widths and two gaps.
    setFixedWidth(n * kZoneButtonWidth + (n - 1) * kGap);
}

// A cell whose widget is gone, or is of another type, fails the cast and is left out, so the list
// can be shorter than cells().
std::vector<VXLuminocityMaskCell*> VXLuminocityMaskNumbersBarView::zoneCells() const {
    std::vector<VXLuminocityMaskCell*> out;
    for (const auto& c : cells())
        if (auto* cell = dynamic_cast<VXLuminocityMaskCell*>(c.data())) out.push_back(cell);
    return out;
}

// Which cell was pressed does not matter: it has already toggled itself, and the receiver is told
// about the bar as a whole.
void VXLuminocityMaskNumbersBarView::cellPressed(VXLuminocityMaskCell*) {
    sendAction();
    cellStateDidChange();
}

void VXLuminocityMaskNumbersBarView::selectAll() {
    for (VXLuminocityMaskCell* cell : zoneCells()) cell->setSelected(true);
}

std::vector<QWidget*> VXLuminocityMaskNumbersBarView::selectedCells() const {
    std::vector<QWidget*> out;
    for (VXLuminocityMaskCell* cell : zoneCells())
        if (cell->isSelected()) out.push_back(cell);
    return out;
}

// Numbers come in cell order, which is ascending: with cells 5 and 2 selected the result is 2, 5.
// With none selected it is empty.
std::vector<int64_t> VXLuminocityMaskNumbersBarView::enabledNumbers() const {
    std::vector<int64_t> out;
    for (VXLuminocityMaskCell* cell : zoneCells())
        if (cell->isSelected()) out.push_back(cell->number());
    return out;
}

// Replaces the whole selection: cells not listed are deselected, so an empty list clears the bar.
// Duplicates and numbers without a cell have no effect. No action is sent.
void VXLuminocityMaskNumbersBarView::setEnabledNumbers(const std::vector<int64_t>& numbers) {
    for (VXLuminocityMaskCell* cell : zoneCells())
        cell->setSelected(std::find(numbers.begin(), numbers.end(), cell->number()) != numbers.end());
}

// ---- panel ----

VXLuminocityMaskToolController::VXLuminocityMaskToolController() : VXViewController("VXLuminocityMaskToolController") {}

void VXLuminocityMaskToolController::loadView() {
    using VXOptionBarControls::makeButton;
    auto* root = new QWidget;
    root->setObjectName("VXLuminocityMaskToolController");
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(10, 10, 10, 10);
    numbersBarView_ = new VXLuminocityMaskNumbersBarView(root);
    numbersBarView_->setObjectName("numbersBarView");
    numbersBarView_->setFixedHeight(24);
    column->addWidget(numbersBarView_);
    auto* buttons = new QHBoxLayout;
    showMaskButton_ = makeButton(root, "showMaskButton", vxLocalizedQString("Show Mask"));
    selectAllButton_ = makeButton(root, "selectAllButton", vxLocalizedQString("Select All"));
    cancelButton_ = makeButton(root, "cancelButton", vxLocalizedQString("Cancel"));
    applyButton_ = makeButton(root, "applyButton", vxLocalizedQString("Apply"));
    buttons->addWidget(showMaskButton_);
    buttons->addWidget(selectAllButton_);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(applyButton_);
    column->addLayout(buttons);
    setView(root);

    numbersBarView_->setTarget([this](VXNumbersBarView* bar) { numbersBarCellClicked(bar); });
    QObject::connect(showMaskButton_, &QAbstractButton::clicked, root, [this] { showMaskButtonClicekd(showMaskButton_); });
    QObject::connect(selectAllButton_, &QAbstractButton::clicked, root, [this] { selectAllZonesClicked(selectAllButton_); });
    QObject::connect(cancelButton_, &QAbstractButton::clicked, root, [this] { cancelButtonClicked(cancelButton_); });
    QObject::connect(applyButton_, &QAbstractButton::clicked, root, [this] { applyButtonClicked(applyButton_); });
}

// The flag may have been set before the button existed, when setShowMaskEnabled() could only store
// it, so it is shown here.
void VXLuminocityMaskToolController::viewDidLoad() { showMaskButton_->setPushed(showMaskEnabled_); }

// Changes the flag and the button alone; the click handler calls validateZonesVisibility() itself,
// and other callers must do so if they need it.
void VXLuminocityMaskToolController::setShowMaskEnabled(bool enabled) {
    if (enabled == showMaskEnabled_) return;
    showMaskEnabled_ = enabled;
    if (showMaskButton_) showMaskButton_->setPushed(enabled);
}

void VXLuminocityMaskToolController::showMaskButtonClicekd(QWidget*) {
    setShowMaskEnabled(!showMaskEnabled_);
    validateZonesVisibility();
}

void VXLuminocityMaskToolController::numbersBarCellClicked(QWidget*) { validateZonesVisibility(); }

void VXLuminocityMaskToolController::selectAllZonesClicked(QWidget* sender) {
    if (numbersBarView_) numbersBarView_->selectAll();
    // selectAll() sends no action, so the handler for a cell click is called by hand, once for the
    // whole change.
    numbersBarCellClicked(sender);
}

// The panel neither closes nor changes its selection here; it passes itself on, and the rest is up
// to the delegate. Once the delegate is gone the click does nothing.
void VXLuminocityMaskToolController::applyButtonClicked(QWidget*) {
    if (auto d = delegate.lock()) d->luminocityMaskToolApplyButtonClicked(this);
}

// The selection is not put back here, so a delegate that wants the earlier zones has to restore
// them.
void VXLuminocityMaskToolController::cancelButtonClicked(QWidget*) {
    if (auto d = delegate.lock()) d->luminocityMaskToolCancelButtonClicked(this);
}
