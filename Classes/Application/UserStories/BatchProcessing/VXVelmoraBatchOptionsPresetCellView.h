#pragma once

#include <QWidget>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class VXVelmoraBatchOptionsPresetCellView;

// The options step, as a row of its preset tables sees it.
class VXVelmoraBatchOptionsPresetCellViewDelegate {
public:
    virtual ~VXVelmoraBatchOptionsPresetCellViewDelegate() = default;
    // Whether the typed title is accepted; a refused cell stays in editing.
    virtual bool cellShouldEndEditing(VXVelmoraBatchOptionsPresetCellView& cell, const std::string& title) = 0;
    virtual void cellDidEndEditing(VXVelmoraBatchOptionsPresetCellView& cell, const std::string& title) = 0;
    virtual void cellDidDelete(VXVelmoraBatchOptionsPresetCellView& cell) = 0;
    virtual unsigned currentBatchOptionsMode() const = 0;
};

// One row of a preset table: icon, title (edited in place for a new or renamed user set) and a
// delete button shown under the pointer for user sets.
class VXVelmoraBatchOptionsPresetCellView : public QWidget {
public:
    enum Type : unsigned { TypeDefault = 0, TypeUser = 1 };

    static VXVelmoraBatchOptionsPresetCellView* cellViewForSection(bool section, QWidget* parent = nullptr);

    VXVelmoraBatchOptionsPresetCellViewDelegate* delegate = nullptr;
    size_t index = 0;
    unsigned type = TypeDefault;

    void setTitle(const std::string& title);
    std::string title() const;
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    void setSelected(bool selected, bool editing);
    bool editing() const { return editing_; }
    void setEditing(bool editing);
    void setIconName(const std::string& name);
    const std::string& iconName() const { return iconName_; }
    void setSectionCellView(bool section);
    bool sectionCellView() const { return sectionCellView_; }

    void configureTextColor();
    void highlightUnacceptedTitle();
    void updateCell();
    void showDeleteButton();
    void hideDeleteButton();
    bool isDeleteButtonShown() const;

    QLineEdit* titleEditField() const { return titleEditField_; }
    QLabel* iconImageView() const { return iconImageView_; }
    QPushButton* deleteButton() const { return deleteButton_; }
    QColor textColor() const;

    // Asks the delegate to end editing with the typed text: Return and leaving the field.
    bool tryEndEditing();

protected:
    explicit VXVelmoraBatchOptionsPresetCellView(QWidget* parent);
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setTextColor(const QColor& color);

    QLineEdit* titleEditField_ = nullptr;
    QLabel* iconImageView_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    std::string iconName_;
    bool sectionCellView_ = false;
    bool selected_ = false;
    bool editing_ = false;
    bool cellDidAskEndEditing_ = false;
    std::string unacceptedTitle_;
};
