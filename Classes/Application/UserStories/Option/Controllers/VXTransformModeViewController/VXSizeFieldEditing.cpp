/*
 * Gives size fields their typing check, their commit and their Return and Tab handling. A key
 * filter on the field turns those keys into command names for doCommandBySelector, which commits
 * the field first and moves the keyboard focus afterwards. A handler of the field's
 * editingFinished signal can then call validateValueForTextField to put the corrected number back.
 */
#include "Classes/Application/UserStories/Option/Controllers/VXTransformModeViewController/VXSizeFieldEditing.h"

#include <QKeyEvent>
#include <QPointer>
#include <cstring>
#include <optional>

#include "Classes/Application/UserStories/Option/Controllers/VXNumberFieldValidator.h"

namespace VXSizeFieldEditing {

namespace {

// Turns Return and Tab in a size field into the bar's commands before the line edit sees them.
class KeyFilter : public QObject {
public:
    KeyFilter(QWidget* bar, QObject* parent) : QObject(parent), bar_(bar) {}

    // Returning true keeps the key from the line edit; Tab with a modifier and keys other than
    // Return and Enter go through untouched.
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
    // The filter is a child of the field, not of the bar, so the bar may go first; Return then
    // commits without moving the focus.
    QPointer<QWidget> bar_;
};

}  // namespace

void attachFormatter(VXEditableTextField* field, const VXCropTransformNumberFormatter* formatter) {
    if (!field || !formatter) return;
    // The check holds the bare formatter pointer, so the formatter must outlive the validator.
    field->setValidator(new VXNumberFieldValidator(
        [formatter](const std::string& text) { return formatter->isPartialStringValid(text); }, field));
}

bool validateValueForTextField(VXEditableTextField* field, const VXCropTransformNumberFormatter& formatter,
                               uint64_t fallback) {
    if (!field) return false;
    std::optional<uint64_t> number;
    const bool ok = formatter.getObjectValue(&number, field->text().toStdString(), nullptr);
    // Written back even when valid, so "0640" turns into "640". setText does not emit
    // editingFinished, so a handler of that signal can call this without starting itself again.
    field->setText(QString::number(number.value_or(fallback)));
    return ok;
}

void installKeyHandling(VXEditableTextField* field, QWidget* bar) {
    if (field) field->installEventFilter(new KeyFilter(bar, field));
}

void setNextKeyView(VXEditableTextField* field, QWidget* next) {
    if (field) field->setProperty("vxNextKeyView", QVariant::fromValue(static_cast<QObject*>(next)));
}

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
        // Without a next view the focus stays where it is, yet the command still counts as
        // handled.
        if (auto* next = qobject_cast<QWidget*>(field->property("vxNextKeyView").value<QObject*>()))
            next->setFocus(Qt::TabFocusReason);
    }
    return true;
}

}  // namespace VXSizeFieldEditing
