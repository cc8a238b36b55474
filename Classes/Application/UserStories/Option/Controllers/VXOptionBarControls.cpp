/*
 * Makes the option bars' widgets and carries the behaviour they share: commands, slider popovers
 * and number fields. A number field is assembled in steps: attachFormatter filters what is typed,
 * installKeyHandling catches Return and Tab, and setNextKeyView records where Tab leads. A caught
 * key goes from KeyFilter to doCommandBySelector, which ends the editing and then moves the focus.
 * validateValueForTextField turns the finished text into a number and writes it back.
 */
#include "Classes/Application/UserStories/Option/Controllers/VXOptionBarControls.h"

#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <cstring>
#include <optional>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Option/Controllers/VXNumberFieldValidator.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Platform/Foundation/Value.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/KLCommon+Popovers.h"
#include "Classes/Common/Views/VXSingleSliderPopoverController.h"
#include "Platform/VXServices/Qt/VXSSliderView.h"

namespace VXOptionBarControls {

std::shared_ptr<VXAppStateService> appStateOf(const std::shared_ptr<VXMainModelProtocol>& model) {
    return VXEditorContext::of(model).appState();
}

namespace {

// Turns Return and Tab in a size field into the bar's commands before the line edit sees them.
class KeyFilter : public QObject {
public:
    // The filter belongs to its field, not to the bar, so the bar is held in a QPointer that reads
    // null if the bar is destroyed first.
    KeyFilter(QWidget* bar, QObject* parent) : QObject(parent), bar_(bar) {}

    // Returning true stops Qt from delivering the key press to the field; other keys return false
    // and arrive as usual. Return and Enter count with any modifier, Tab only with none.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const char* selector = nullptr;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            selector = "insertNewline:";
        else if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier)
            selector = "insertTab:";
        return selector && doCommandBySelector(qobject_cast<QWidget*>(watched), selector, bar_);
    }

private:
    QPointer<QWidget> bar_;
};

}  // namespace

// The view has no parent, so the caller takes it over; row is set to a layout that belongs to the
// view.
QWidget* makeBarView(const QString& name, QHBoxLayout*& row, int spacing) {
    auto* root = new QWidget;
    root->setObjectName(name);
    root->setAttribute(Qt::WA_TranslucentBackground);
    row = new QHBoxLayout(root);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(spacing);
    return root;
}

void performReaction(const VXEditorContext& editor, QWidget* sender) {
    auto reaction = editor.reaction();
    if (!reaction || !sender) return;
    const QString identifier = sender->property("vxIdentifier").toString();
    if (identifier.isEmpty()) return;
    // The sender travels as a QPointer inside the value, so a receiver that keeps the value finds
    // null, not a dangling pointer, after the widget is deleted.
    reaction->reactionIdentifier(identifier.toStdString(), ns::Value::object(std::make_shared<QPointer<QWidget>>(sender)));
}

VXButton* makeButton(QWidget* parent, const char* name, const QString& title) {
    auto* b = new VXButton(parent);
    b->setObjectName(name);
    b->setText(title);
    b->setFixedHeight(24);
    // Measured after setText, because the width depends on the title: a content width of 40 gives
    // a minimum of 56.
    b->setMinimumWidth(b->intrinsicContentSize().width() + 16);
    return b;
}

VXEditableTextField* makeSizeField(QWidget* parent, const char* name) {
    auto* f = new VXEditableTextField(parent);
    f->setObjectName(name);
    f->setFixedSize(64, 22);
    f->setAlignment(Qt::AlignCenter);
    return f;
}

QWidget* makeTimesLabel(QWidget* parent) {
    auto* l = new QLabel(QStringLiteral("\u00D7"), parent);
    l->setStyleSheet("color: rgb(170, 176, 182);");
    return l;
}

void dismissSliderPopover(VXSingleSliderPopoverController* popover) {
    if (!popover || !popover->sliderView()) return;
    // Cut off before the window is hidden, so that a value change raised while closing can no
    // longer reach the bar.
    popover->sliderView()->valueDidChangeBlock = nullptr;
    if (QWidget* window = popover->sliderView()->window(); window && window->isVisible()) window->hide();
}

VXSingleSliderPopoverController* presentSliderPopover(QWidget* sender, const std::array<int, 3>& values, double initial,
                                                      std::function<void(double)> valueDidChange,
                                                      VXSingleSliderPopoverController*& slot, std::weak_ptr<bool> alive) {
    // The close block outlives this call, so it keeps the slot's address. The slot usually lives
    // in the bar, hence the check of alive before the write: an expired pointer and a false flag
    // both prevent it.
    VXSingleSliderPopoverController** where = &slot;
    slot = KLCommon::createAndPresentSingleSliderPopover(sender, values, initial, std::move(valueDidChange), [where, alive] {
        if (auto a = alive.lock(); a && *a) *where = nullptr;
    });
    return slot;
}

// QLineEdit does not take ownership of a validator, so the field is made its parent and deletes
// it. The formatter is captured as a bare pointer and must live as long as the field can check
// text.
void attachFormatter(VXEditableTextField* field, const VXCropTransformNumberFormatter* formatter) {
    if (!field || !formatter) return;
    field->setValidator(new VXNumberFieldValidator(
        [formatter](const std::string& text) { return formatter->isPartialStringValid(text); }, field));
}

// The field is rewritten whether or not the conversion succeeds. If the text yields no number and
// the fallback is 100, the field shows 100 and the result is false, so the caller can tell a
// replaced entry from an accepted one.
bool validateValueForTextField(VXEditableTextField* field, const VXCropTransformNumberFormatter& formatter,
                               uint64_t fallback) {
    if (!field) return false;
    std::optional<uint64_t> number;
    const bool ok = formatter.getObjectValue(&number, field->text().toStdString(), nullptr);
    field->setText(QString::number(number.value_or(fallback)));
    return ok;
}

void installKeyHandling(VXEditableTextField* field, QWidget* bar) {
    if (field) field->installEventFilter(new KeyFilter(bar, field));
}

// Stored as a QObject pointer, the type doCommandBySelector reads back. The property does not own
// the widget, so next must still exist when Tab is pressed; a null next leaves Tab without a
// target.
void setNextKeyView(VXEditableTextField* field, QWidget* next) {
    if (field) field->setProperty("vxNextKeyView", QVariant::fromValue(static_cast<QObject*>(next)));
}

// Editing ends before the focus moves on, so handlers of editingFinished run first. An editor of
// another type has nothing to commit, but Return still gives the focus to the bar.
bool doCommandBySelector(QWidget* editor, const char* selector, QWidget* bar) {
    const bool newline = std::strcmp(selector, "insertNewline:") == 0;
    const bool tab = std::strcmp(selector, "insertTab:") == 0;
    if (!newline && !tab) return false;
    auto* field = dynamic_cast<VXEditableTextField*>(editor);
    // A field that holds the keyboard commits as it loses it; one driven without the keyboard
    // (a window not yet active) commits here.
    if (field && field->hasFocus())
        field->finishEditing();
    else if (field)
        Q_EMIT field->editingFinished();
    if (newline) {
        if (bar) bar->setFocus(Qt::OtherFocusReason);
    } else if (field) {
        if (auto* next = qobject_cast<QWidget*>(field->property("vxNextKeyView").value<QObject*>()))
            next->setFocus(Qt::TabFocusReason);
    }
    // Handled even when there was no bar or next view to focus; the key must not reach the line
    // edit after its editing was ended here.
    return true;
}

}  // namespace VXOptionBarControls
