/*
 * Gives a line edit a black look with white text and passes its placeholder through a replaceable
 * translator. The untranslated placeholder is kept apart from the shown one, so setting it again
 * without a new text translates the original and not an earlier translation. Plain and attributed
 * placeholders keep separate originals but share the line edit's one placeholder, so the last one
 * set is what shows.
 */
#include "Classes/Common/Views/VXSearchField.h"

#include <QAction>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "Classes/Common/Views/VXBundleImage.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"

namespace {
VXSearchField::Translator& translator() {
    static VXSearchField::Translator t = [](const QString& key) { return vxLocalizedQString(key.toStdString()); };
    return t;
}
}  // namespace

// One translator serves all fields. Placeholders already on screen keep their text until they are
// set again, and an empty function makes translate return the key itself.
void VXSearchField::setTranslator(Translator t) { translator() = std::move(t); }
QString VXSearchField::translate(const QString& key) { return translator() ? translator()(key) : key; }

VXSearchField::VXSearchField(QWidget* parent) : QLineEdit(parent) { commonInit(); }

void VXSearchField::commonInit() {
    localizePlaceholder_ = true;
    // Always draws its background: black, the backing layer's colour.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::black);
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::Text, Qt::white);
    setPalette(p);
    setClearButtonEnabled(false);
}

void VXSearchField::setPlaceholderString(const std::optional<QString>& placeholder) {
    // Only a missing value keeps the old original; an empty string replaces it.
    if (placeholder) nonLocalizedPlaceholder_ = *placeholder;
    const QString shown = localizePlaceholder_ ? translate(nonLocalizedPlaceholder_) : nonLocalizedPlaceholder_;
    QLineEdit::setPlaceholderText(shown);
}

void VXSearchField::setPlaceholderAttributedString(const std::optional<VXAttributedString>& placeholder) {
    if (placeholder && !placeholder->text.isEmpty()) nonLocalizedAttributedPlaceholder_ = placeholder;
    VXAttributedString shown = placeholder.value_or(VXAttributedString{});
    if (localizePlaceholder_) {
        // An empty text has no first character: its attributes are the kept placeholder's.
        if ((!placeholder || placeholder->text.isEmpty()) && nonLocalizedAttributedPlaceholder_)
            shown = *nonLocalizedAttributedPlaceholder_;
        // The text comes from the kept original, which is the argument's own text when it had one.
        // After a red "Find", a call with nothing shows the translation of "Find", still in red.
        shown.text = translate(nonLocalizedAttributedPlaceholder_ ? nonLocalizedAttributedPlaceholder_->text : QString());
    }
    showAttributed(shown);
}

// Only the text and a valid colour reach the line edit; the font is just recorded for
// shownAttributedPlaceholder. An invalid colour leaves the previous placeholder colour in the
// palette.
void VXSearchField::showAttributed(const VXAttributedString& shown) {
    shownAttributed_ = shown;
    QLineEdit::setPlaceholderText(shown.text);
    if (shown.color.isValid()) {
        QPalette p = palette();
        p.setColor(QPalette::PlaceholderText, shown.color);
        setPalette(p);
    }
}

// Takes the placeholder now shown as the original to translate, so it must run while that text is
// still untranslated; a second run would use the translation as a key.
void VXSearchField::awakeFromNib() {
    setPlaceholderAttributedString(VXAttributedString{placeholderText(), font(), palette().color(QPalette::Text)});
}

void VXSearchField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    QPalette p = palette();
    p.setColor(QPalette::Text, Qt::white);  // the caret takes the text colour
    setPalette(p);
}

namespace VXSearchFieldCell {

void awakeFromNib(VXSearchField& field) {
    const QImage icon = VXBundleImage::imageNamed("search_icon");
    QPixmap pixmap(icon.isNull() ? QSize(14, 14) : icon.size());
    // A new pixmap has undefined contents, so it is filled before drawing; the icon's transparent
    // parts come out black. Without the image a plain black square of 14 by 14 takes its place.
    pixmap.fill(Qt::black);
    if (!icon.isNull()) {
        QPainter p(&pixmap);
        p.drawImage(0, 0, icon);
    }
    field.addAction(QIcon(pixmap), QLineEdit::LeadingPosition)->setObjectName("VXSearchFieldSearchButton");
    field.setClearButtonEnabled(false);
}

}  // namespace VXSearchFieldCell
