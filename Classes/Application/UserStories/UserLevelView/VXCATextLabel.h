#pragma once

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>
#include <QWidget>
#include <string>

// A one-line (or wrapping) text label drawn centred in its own background, used as the buttons
// of the level cards. The title is a localisation key. Setters act only on a change.
class VXCATextLabel : public QWidget {
public:
    enum Alignment : int { Left = 0, Right = 1, Center = 2 };

    explicit VXCATextLabel(QWidget* parent = nullptr);

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    const QColor& titleColor() const { return titleColor_; }
    void setTitleColor(const QColor& color);
    const QString& fontName() const { return fontName_; }
    void setFontName(const QString& name);
    double fontSize() const { return fontSize_; }
    void setFontSize(double size);
    void setFont(const QFont& font);
    QFont font() const;
    int alignment() const { return alignment_; }
    void setAlignment(int alignment);
    bool multiline() const { return multiline_; }
    void setMultiline(bool multiline);
    bool implicitAnimationsEnabled() const { return implicitAnimationsEnabled_; }
    void setImplicitAnimationsEnabled(bool enabled) { implicitAnimationsEnabled_ = enabled; }
    const QColor& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);

    // Height of the font's box; width of the localised title plus 20 (20 without a title).
    QSize intrinsicContentSize() const;
    QSize sizeHint() const override { return intrinsicContentSize(); }
    // The text's rectangle: the whole bounds when wrapping, else centred vertically.
    QRect textRect() const;
    QString localizedTitle() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    std::string title_;
    QColor titleColor_;
    QString fontName_;
    double fontSize_ = 15;
    int alignment_ = Center;
    bool multiline_ = false;
    bool implicitAnimationsEnabled_ = true;
    QColor backgroundColor_ = Qt::transparent;
    double cornerRadius_ = 0;
};
