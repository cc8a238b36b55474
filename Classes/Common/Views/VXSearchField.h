#pragma once

#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QString>
#include <functional>
#include <optional>

// A placeholder with its look: the text, and the attributes its first character carries.
struct VXAttributedString {
    QString text;
    QFont font;
    QColor color;
    bool operator==(const VXAttributedString&) const = default;
};

// The dark search field: a black field with white text whose placeholder is translated.
class VXSearchField : public QLineEdit {
public:
    explicit VXSearchField(QWidget* parent = nullptr);

    bool localizePlaceholder() const { return localizePlaceholder_; }
    void setLocalizePlaceholder(bool v) { localizePlaceholder_ = v; }
    const QString& nonLocalizedPlaceholder() const { return nonLocalizedPlaceholder_; }
    const std::optional<VXAttributedString>& nonLocalizedAttributedPlaceholder() const {
        return nonLocalizedAttributedPlaceholder_;
    }
    // Nothing keeps the placeholder there is and shows it again.
    void setPlaceholderString(const std::optional<QString>& placeholder);
    // Empty text keeps the one there is.
    void setPlaceholderAttributedString(const std::optional<VXAttributedString>& placeholder);
    // The placeholder as shown: its text (placeholderText()) with these attributes.
    const std::optional<VXAttributedString>& shownAttributedPlaceholder() const { return shownAttributed_; }
    // After loading from an interface file: the placeholder drawn in the field's font and colour.
    void awakeFromNib();
    bool drawsBackground() { return true; }

    // The display text of a key (replaceable: tests install a translation).
    using Translator = std::function<QString(const QString& key)>;
    static void setTranslator(Translator translator);
    static QString translate(const QString& key);

protected:
    void commonInit();
    // The insertion point turns white once the field takes the focus.
    void focusInEvent(QFocusEvent* event) override;

private:
    void showAttributed(const VXAttributedString& shown);

    bool localizePlaceholder_ = false;
    QString nonLocalizedPlaceholder_;
    std::optional<VXAttributedString> nonLocalizedAttributedPlaceholder_;
    std::optional<VXAttributedString> shownAttributed_;
};

// The search field's cell: a black search button with "search_icon" in place of the style's
// magnifier, and no cancel button (the controller's own clear button takes its place).
namespace VXSearchFieldCell {
void awakeFromNib(VXSearchField& field);
inline bool isCenteredLook() { return true; }
}  // namespace VXSearchFieldCell
