#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QGraphicsOpacityEffect;
class VXNumbersBarCell;

// Told how many cells of a numbers bar are selected.
class VXNumbersBarViewDelegate {
public:
    virtual ~VXNumbersBarViewDelegate() = default;
    virtual void selectedCellCountDidChange(int64_t count) = 0;
};

// Told when a zone cell is selected or deselected by a click.
class VXNumbersBarCellDelegate {
public:
    virtual ~VXNumbersBarCellDelegate() = default;
    virtual void cellStateDidChage(VXNumbersBarCell* cell) = 0;
};

// One zone cell: a grey patch of its zone's brightness with its number on it, orange while
// selected, outlined while the pointer is over it.
class VXNumbersBarCell : public QWidget {
public:
    explicit VXNumbersBarCell(QWidget* parent = nullptr);

    bool mouseOver() const { return mouseOver_; }
    void setMouseOver(bool over);
    // Selected.
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    VXNumbersBarCellDelegate* delegate() const { return delegate_; }
    void setDelegate(VXNumbersBarCellDelegate* delegate) { delegate_ = delegate; }
    int64_t number() const { return number_; }
    void setNumber(int64_t number);
    double backgroundIntensity() const { return backgroundIntensity_; }
    void setBackgroundIntensity(double intensity);
    QColor contentColor() const { return contentColor_.isValid() ? contentColor_ : QColor(Qt::white); }
    void setContentColor(const QColor& color) { contentColor_ = color; }
    QColor selectedColor() const { return selectedColor_.isValid() ? selectedColor_ : QColor(203, 159, 59); }
    void setSelectedColor(const QColor& color) { selectedColor_ = color; }
    // Run when the pointer crosses the cell while it is unselected and shown.
    void setCallback(std::function<void()> callback) { callback_ = std::move(callback); }

    // The alpha the cell fades to (the fade itself may still be running).
    double alpha() const { return alpha_; }
    void setAlpha(double alpha, bool animated);
    // The number's grey level: light on dark patches.
    double textWhite() const { return backgroundIntensity_ < 0.6 ? 0.9 : 0.2; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent*) override {}

private:
    void hoverChanged(bool over);

    bool mouseOver_ = false;
    bool enabled_ = false;
    VXNumbersBarCellDelegate* delegate_ = nullptr;
    int64_t number_ = 0;
    double backgroundIntensity_ = 0;
    QColor contentColor_, selectedColor_;
    std::function<void()> callback_;
    double alpha_ = 1;
    QGraphicsOpacityEffect* opacity_ = nullptr;
};

// A row of numbered zone cells over a clear background view, one per zone colour: 19 × 14
// points at a 22-point pitch, centred in the bounds the bar has when the cells are laid out.
// The bar sends its action when a cell asks it to, and tells its delegate the number of
// selected cells after each click. Subclasses lay out cells of their own. Main thread only.
class VXNumbersBarView : public QWidget, public VXNumbersBarCellDelegate {
public:
    static constexpr int kCellWidth = 19, kCellHeight = 14, kCellPitch = 22;

    // The cells are laid out once, from the frame given here.
    explicit VXNumbersBarView(QWidget* parent = nullptr, const QRect& frame = QRect(0, 0, 264, 20));

    // The eleven zone colours, one list for the process; their count is the number of cells.
    static const std::vector<QColor>& contentColors();

    // Removes the old cells and builds the zone cells.
    virtual void positionCells();
    virtual std::vector<QWidget*> selectedCells() const;
    virtual std::vector<QWidget*> unselectedCells() const;
    // Selected or pointed at.
    std::vector<QWidget*> activeCells() const;
    std::vector<int64_t> activeNumbers() const;
    std::vector<VXNumbersBarCell*> numberCells() const;

    void showUnactiveNumbersBarCells();
    void hideUnactiveNumbersBarCells();
    // Unselects and hides the selected cells; the delegate is not told.
    void resetCells();

    void setTarget(std::function<void(VXNumbersBarView*)> action) { action_ = std::move(action); }
    // Sends the bar's action to its target.
    void sendAction();
    VXNumbersBarViewDelegate* delegate() const { return delegate_; }
    void setDelegate(VXNumbersBarViewDelegate* delegate) { delegate_ = delegate; }
    void cellStateDidChange();
    void cellStateDidChage(VXNumbersBarCell*) override { cellStateDidChange(); }
    const std::vector<QPointer<QWidget>>& cells() const { return cells_; }
    QWidget* backgroundView() const { return backgroundView_; }
    double backgroundAlpha() const { return backgroundAlpha_; }

protected:
    // Takes the old cells out of the view.
    void removeCells();
    void setCells(std::vector<QPointer<QWidget>> cells) { cells_ = std::move(cells); }
    void resizeEvent(QResizeEvent* event) override;

private:
    void configureBackgroundView();
    void fadeUnselected(double alpha);

    std::function<void(VXNumbersBarView*)> action_;
    VXNumbersBarViewDelegate* delegate_ = nullptr;
    std::vector<QPointer<QWidget>> cells_;
    QPointer<QWidget> backgroundView_;
    double backgroundAlpha_ = 1;
};
