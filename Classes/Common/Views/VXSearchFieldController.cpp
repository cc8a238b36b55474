/*
 * Builds a row of a search field and a clear button and reports what happens there to a weakly
 * held delegate. Typing and the clear button both end in searchFieldTextDidChange, which tells the
 * delegate and then shows the button only while there is text. Editing keys pass through an event
 * filter that turns them into command names, and the delegate's answer decides whether the field
 * still gets the key. Once the delegate is gone, edits only update the button and the keys keep
 * their usual effect.
 */
#include "Classes/Common/Views/VXSearchFieldController.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QWidget>

#include "Classes/Common/Views/VXBundleImage.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/Views/VXSearchField.h"

// Turns the field's editing keys into the command names the controller handles, and the view's showing
// into viewWillAppear.
class VXSearchFieldController::KeyCommands : public QObject {
public:
    explicit KeyCommands(VXSearchFieldController& controller) : controller_(controller) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A show event is only observed: it fails the key test on the next line, which returns
        // false and lets the view handle it.
        if (event->type() == QEvent::Show && watched == controller_.view()) controller_.viewWillAppear();
        if (event->type() != QEvent::KeyPress || watched != controller_.searchField_) return false;
        const char* command = nullptr;
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Escape: command = "cancelOperation:"; break;
            case Qt::Key_Return:
            case Qt::Key_Enter: command = "insertNewline:"; break;
            case Qt::Key_Up: command = "moveUp:"; break;
            case Qt::Key_Down: command = "moveDown:"; break;
            default: return false;
        }
        // True stops the key before the field sees it. For Escape the delegate is asked about
        // "cancelOperation:", and if it declines, the field handles Escape itself.
        return controller_.controlTextViewDoCommandBySelector(controller_.searchField_, command);
    }

private:
    VXSearchFieldController& controller_;
};

VXSearchFieldController::VXSearchFieldController(std::weak_ptr<VXObject> delegate)
    : ns::ViewController("VXSearchFieldController"), delegate_(std::move(delegate)) {}

// The filter has no parent and holds a plain reference to this controller, so it must not outlive
// it. Qt drops a deleted filter from the objects it was installed on.
VXSearchFieldController::~VXSearchFieldController() { delete commands_; }

void VXSearchFieldController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* field = new VXSearchField(view);
    VXSearchFieldCell::awakeFromNib(*field);
    field->awakeFromNib();
    auto* clear = new VXButton(view);
    const QImage close = VXBundleImage::imageNamed("option_close");
    if (close.isNull())
        clear->setText(QString::fromUtf8("\u00d7"));
    else
        clear->setIcon(QIcon(QPixmap::fromImage(close)));
    clear->setFixedSize(18, 18);
    layout->addWidget(field, 1);
    layout->addWidget(clear);
    searchField_ = field;
    clearButton_ = clear;
    // The field's action: each change the user makes (a change by the program sends none).
    QObject::connect(field, &QLineEdit::textEdited, field, [this, field] { searchFieldTextDidChange(field); });
    QObject::connect(clear, &QAbstractButton::clicked, clear, [this] { clearSearchFieldButtonClicked(); });
    commands_ = new KeyCommands(*this);
    // Installed once searchField_ is set, because the filter recognises the field by comparing
    // with it. The same filter watches the view for its show event.
    field->installEventFilter(commands_);
    view->installEventFilter(commands_);
    setView(view);
    // The button must start out matching the field, and no edit has happened yet that would update
    // it.
    validateClearSearchFieldButtonAnimated(false);
}

void VXSearchFieldController::viewWillAppear() { validateClearSearchFieldButtonAnimated(false); }

void VXSearchFieldController::validateClearSearchFieldButtonAnimated(bool) {
    // The window system here has no animator proxy: the change shows at once either way.
    if (clearButton_ && searchField_) clearButton_->setHidden(searchField_->text().isEmpty());
}

void VXSearchFieldController::searchFieldTextDidChange(VXSearchField* field) {
    if (auto delegate = delegate_.lock())
        if (auto* receiver = dynamic_cast<VXSearchFieldControllerDelegate*>(delegate.get()))
            receiver->searchFieldTextDidChange(field);
    // Comes after the delegate, so that a text it changed in its handler is the one that decides
    // whether the button shows.
    validateClearSearchFieldButtonAnimated(true);
}

void VXSearchFieldController::clearSearchFieldButtonClicked() {
    if (!searchField_) return;
    searchField_->setText(QString());
    // Setting the text from code does not trigger the connection made in loadView, so without this
    // call the delegate would not learn of the emptied field and the button would stay visible.
    searchFieldTextDidChange(searchField_);
}

// A delegate that is gone, does not adopt the interface or gives no answer counts as not having
// handled the command, so the key goes on to the field.
bool VXSearchFieldController::controlTextViewDoCommandBySelector(VXSearchField* control, const std::string& command) {
    if (auto delegate = delegate_.lock())
        if (auto* receiver = dynamic_cast<VXSearchFieldControllerDelegate*>(delegate.get()))
            return receiver->searchFieldDoCommandBySelector(control, command).value_or(false);
    return false;
}
