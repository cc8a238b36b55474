#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Told how many cells of a numbers bar are selected.
class VXNumbersBarViewDelegate {
public:
    virtual ~VXNumbersBarViewDelegate() = default;
    virtual void selectedCellCountDidChange(int64_t count) = 0;
};

// A row of numbered zone cells over a clear background view, one per zone colour. The bar sends
// its action when a cell asks it to; which cells it shows and how they are selected is the
// subclass's (positionCells, selectedCells, unselectedCells). Main thread only.
class VXNumbersBarView : public QWidget {
public:
    explicit VXNumbersBarView(QWidget* parent = nullptr);

    // The eleven zone colours, one list for the process; their count is the number of cells.
    static const std::vector<QColor>& contentColors();

    // Removes the old cells and builds the new ones; subclasses call it once they are made.
    virtual void positionCells();
    virtual std::vector<QWidget*> selectedCells() const { return {}; }
    virtual std::vector<QWidget*> unselectedCells() const;

    void setTarget(std::function<void(VXNumbersBarView*)> action) { action_ = std::move(action); }
    // Sends the bar's action to its target.
    void sendAction();
    VXNumbersBarViewDelegate* delegate() const { return delegate_; }
    void setDelegate(VXNumbersBarViewDelegate* delegate) { delegate_ = delegate; }
    void cellStateDidChange();
    const std::vector<QPointer<QWidget>>& cells() const { return cells_; }
    QWidget* backgroundView() const { return backgroundView_; }

protected:
    void setCells(std::vector<QPointer<QWidget>> cells) { cells_ = std::move(cells); }
    void resizeEvent(QResizeEvent* event) override;

private:
    void configureBackgroundView();

    std::function<void(VXNumbersBarView*)> action_;
    VXNumbersBarViewDelegate* delegate_ = nullptr;
    std::vector<QPointer<QWidget>> cells_;
    QPointer<QWidget> backgroundView_;
};
