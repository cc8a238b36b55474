/*
 * Shows one line of the preset list: an icon, a title that can be edited in place and a delete
 * button that appears on hover. Return, Enter, Escape and loss of focus lead through eventFilter
 * to tryEndEditing, which asks the delegate before it leaves edit mode; a refused title keeps the
 * field open. The title's color follows from the section, editing and selected flags, which the
 * setters store before they redraw.
 */
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchOptionsPresetCellView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "Classes/Common/Categories/NSFont+VXSystemFaces.h"
#include "Classes/Common/Views/VXBundleImage.h"
#include "Platform/VXServices/VXSLocalization.h"

// `parent` owns the cell; if it is null, the caller does.
VXVelmoraBatchOptionsPresetCellView* VXVelmoraBatchOptionsPresetCellView::cellViewForSection(bool section, QWidget* parent) {
    auto* cell = new VXVelmoraBatchOptionsPresetCellView(parent);
    cell->setSectionCellView(section);
    return cell;
}

VXVelmoraBatchOptionsPresetCellView::VXVelmoraBatchOptionsPresetCellView(QWidget* parent) : QWidget(parent) {
    setObjectName("VelmoraBatchOptionsPresetsTableViewCellId");
    setFixedHeight(19);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(19, 0, 0, 0);
    layout->setSpacing(4);
    iconImageView_ = new QLabel(this);
    iconImageView_->setFixedSize(16, 16);
    titleEditField_ = new QLineEdit(this);
    titleEditField_->setFrame(false);
    titleEditField_->setReadOnly(true);
    titleEditField_->setAttribute(Qt::WA_MacShowFocusRect, false);
    titleEditField_->setStyleSheet("QLineEdit { background: transparent; }");
    // Lets eventFilter see the field's keys and focus loss before the field does.
    titleEditField_->installEventFilter(this);
    deleteButton_ = new QPushButton(VXSLocalization::localizedStringForKey("Delete").c_str(), this);
    deleteButton_->setFlat(true);
    deleteButton_->hide();
    layout->addWidget(iconImageView_);
    layout->addWidget(titleEditField_, 1);
    layout->addWidget(deleteButton_);
    QObject::connect(deleteButton_, &QPushButton::clicked, this, [this] {
        if (delegate) delegate->cellDidDelete(*this);
    });
    // textEdited fires for typing and not for setText, so setTitle leaves the refused title on
    // record.
    QObject::connect(titleEditField_, &QLineEdit::textEdited, this, [this] {
        unacceptedTitle_.clear();
        configureTextColor();
    });
    updateCell();
}

void VXVelmoraBatchOptionsPresetCellView::setTitle(const std::string& title) {
    titleEditField_->setText(QString::fromStdString(title));
    // Position 0 shows a long title from its start; while editing, the cursor goes to the end,
    // ready for typing.
    titleEditField_->setCursorPosition(editing_ ? int(titleEditField_->text().size()) : 0);
}

std::string VXVelmoraBatchOptionsPresetCellView::title() const { return titleEditField_->text().toStdString(); }

void VXVelmoraBatchOptionsPresetCellView::setSelected(bool selected) {
    selected_ = selected;
    configureTextColor();
    updateCell();
}

void VXVelmoraBatchOptionsPresetCellView::setSelected(bool selected, bool editing) {
    setSelected(selected);
    setEditing(editing);
}

// editing_ changes first: configureTextColor reads it below, and the event filter uses it to tell
// whether a focus loss ends an edit.
void VXVelmoraBatchOptionsPresetCellView::setEditing(bool editing) {
    editing_ = editing;
    titleEditField_->setReadOnly(!editing);
    if (editing) {
        cellDidAskEndEditing_ = false;
        titleEditField_->setFocus();
        titleEditField_->selectAll();
        // The table takes the focus back while it reloads the row.
        QTimer::singleShot(300, titleEditField_, [field = titleEditField_] { field->setFocus(); });
    }
    titleEditField_->setStyleSheet(editing ? "QLineEdit { background: #3A3F45; }" : "QLineEdit { background: transparent; }");
    configureTextColor();
    if (editing) hideDeleteButton();
}

void VXVelmoraBatchOptionsPresetCellView::setIconName(const std::string& name) {
    iconName_ = name;
    updateCell();
}

// Section titles are larger and start further left: size 13 at margin 5, against size 11 at margin
// 19.
void VXVelmoraBatchOptionsPresetCellView::setSectionCellView(bool section) {
    sectionCellView_ = section;
    titleEditField_->setFont(VXSystemFaces::fontWithName("SFUIText-Regular", section ? 13 : 11));
    layout()->setContentsMargins(section ? 5 : 19, 0, 0, 0);
    configureTextColor();
}

QColor VXVelmoraBatchOptionsPresetCellView::textColor() const {
    return titleEditField_->palette().color(QPalette::Text);
}

void VXVelmoraBatchOptionsPresetCellView::setTextColor(const QColor& color) {
    QPalette p = titleEditField_->palette();
    p.setColor(QPalette::Text, color);
    titleEditField_->setPalette(p);
}

// Section and editing are tested before selected, so a selected row's title turns white while it
// is edited.
void VXVelmoraBatchOptionsPresetCellView::configureTextColor() {
    if (sectionCellView_ || editing_)
        setTextColor(QColor("#FFFFFF"));
    else if (selected_)
        setTextColor(QColor("#FDB841"));
    else
        setTextColor(QColor("#919191"));
}

void VXVelmoraBatchOptionsPresetCellView::highlightUnacceptedTitle() {
    setTextColor(QColor("#FFFFFF"));
    titleEditField_->setCursorPosition(int(titleEditField_->text().size()));
}

void VXVelmoraBatchOptionsPresetCellView::updateCell() {
    iconImageView_->setVisible(!iconName_.empty());
    if (!iconName_.empty()) {
        // A selected row uses the "_on" variant of its icon: the name "star" becomes "star_on".
        const QImage icon = VXBundleImage::imageNamed(QString::fromStdString(iconName_ + (selected_ ? "_on" : "")));
        if (!icon.isNull())
            iconImageView_->setPixmap(QPixmap::fromImage(icon.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
}

void VXVelmoraBatchOptionsPresetCellView::showDeleteButton() {
    // Needs TypeUser, no edit in progress and a delegate mode other than 1; with no delegate the
    // mode isn't checked.
    const bool can = (!delegate || delegate->currentBatchOptionsMode() != 1) && type == TypeUser && !editing_ &&
                     titleEditField_->isReadOnly();
    deleteButton_->setVisible(can);
}

void VXVelmoraBatchOptionsPresetCellView::hideDeleteButton() { deleteButton_->hide(); }

// isHidden is the button's own flag, so the answer doesn't depend on whether the list is on
// screen.
bool VXVelmoraBatchOptionsPresetCellView::isDeleteButtonShown() const { return !deleteButton_->isHidden(); }

void VXVelmoraBatchOptionsPresetCellView::enterEvent(QEnterEvent*) {
    showDeleteButton();
    // Serves as the hover look too: the title turns white until leaveEvent restores its color.
    if (!selected_ && !editing_) highlightUnacceptedTitle();
}

void VXVelmoraBatchOptionsPresetCellView::leaveEvent(QEvent*) {
    hideDeleteButton();
    configureTextColor();
}

// Returns true when no edit remains, including when none was under way. On refusal the cell stays
// in edit mode with the typed text in place; with no delegate, whatever was typed is accepted.
bool VXVelmoraBatchOptionsPresetCellView::tryEndEditing() {
    if (!editing_) return true;
    const std::string typed = title();
    cellDidAskEndEditing_ = true;
    if (delegate && !delegate->cellShouldEndEditing(*this, typed)) {
        unacceptedTitle_ = typed;
        highlightUnacceptedTitle();
        return false;
    }
    // Edit mode ends before the delegate hears of it, so a focus loss caused there doesn't ask a
    // second time.
    setEditing(false);
    if (delegate) delegate->cellDidEndEditing(*this, typed);
    return true;
}

bool VXVelmoraBatchOptionsPresetCellView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == titleEditField_ && editing_) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Escape ends the edit like Return: the typed title is offered to the delegate, not
            // rolled back. The key is swallowed whether or not the title is accepted.
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                tryEndEditing();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // A refused name keeps the field; the options step swallows the click that took it.
            if (!tryEndEditing()) QTimer::singleShot(0, titleEditField_, [f = titleEditField_] { f->setFocus(); });
        }
    }
    // The focus loss still goes on to the field, which handles it as usual; taking the focus back
    // waits for the zero timer, once this event has been dealt with.
    return QWidget::eventFilter(watched, event);
}
