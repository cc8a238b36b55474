#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>

#include "Platform/Foundation/URL.h"

class QPushButton;
class VXSSpinner;

// One thumbnail of the batch input: the picture, a spinner while it is made, a selection frame
// and a delete button under the pointer. A click toggles the selection (the product cell says
// who hears of it).
class VXBatchPreviewCell : public QWidget {
public:
    explicit VXBatchPreviewCell(QWidget* parent = nullptr);

    // The cell as its layout file made it.
    template <class Cell>
    static Cell* loadFromXib(QWidget* parent = nullptr) {
        return new Cell(parent);
    }

    QLabel* imagePreview() const { return imagePreview_; }
    const ns::URL& imageURL() const { return imageURL_; }
    virtual void setImageURL(const ns::URL& url);
    bool selected() const { return selected_; }
    // By program: nothing is announced.
    void setSelected(bool selected);
    VXSSpinner* spinner() const { return spinner_; }
    void hideSpinner();
    QPushButton* deleteButton() const { return deleteButton_; }

    std::function<void(const ns::URL&)> deleteCallback;
    // The user changed the selection.
    std::function<void(VXBatchPreviewCell&, bool selected)> selectionChanged;

    virtual void prepareForReuse();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool pressed_ = false;

private:
    QLabel* imagePreview_ = nullptr;
    VXSSpinner* spinner_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    ns::URL imageURL_;
    bool selected_ = false;
};
