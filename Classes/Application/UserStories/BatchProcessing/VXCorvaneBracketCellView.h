/*
 * Declares the row widget that shows one bracket and the delegate that hears where a dropped frame
 * goes. The header's delete button reports through bracketDeleteBlock and drops report through the
 * delegate; on neither path does the row change its frames itself.
 */
#pragma once

#include <QPointF>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "Classes/Application/UserStories/BatchProcessing/VXMouseEnteredTrackinView.h"
#include "Platform/Foundation/URL.h"

class QLabel;
class QMimeData;
class QPushButton;
class VXCorvaneBatchCollectionView;
class VXCorvaneBracketCellView;

class VXCorvaneBracketCellViewDelegate {
public:
    virtual ~VXCorvaneBracketCellViewDelegate() = default;
    // `dragType` is a DragType value, and `didMoveToCell` is the row the frame was dropped on, not
    // the one it came from.
    virtual void itemAtURL(const ns::URL& url, VXCorvaneBracketCellView& didMoveToCell, int dragType) = 0;
};

// One bracket of the list: its first file's name, a delete button over the header, the grid of
// its frames, and the thin zones above and below where a dropped frame starts a bracket of its own.
class VXCorvaneBracketCellView : public QWidget, public VXMouseEnteredTrackinViewDelegate {
public:
    // Where a dropped frame goes.
    enum DragType : int { DragTypeInto = 0, DragTypeAbove = 1, DragTypeBelow = 2 };
    // Height of the strips and of the drop zones alike; half of it is the margin above the header
    // and below the grid.
    static constexpr int kZoneHeight = 10;

    explicit VXCorvaneBracketCellView(QWidget* parent = nullptr);

    void setTitle(const std::string& title);
    std::string title() const;
    VXCorvaneBatchCollectionView* bracketCollectionView() const { return grid_; }
    // Gets the grid's own list by reference, valid until the grid's items change. While empty, the
    // delete button does nothing.
    std::function<void(const std::vector<ns::URL>&)> bracketDeleteBlock;
    // Not owned; while null, a matching drop is accepted without being reported.
    VXCorvaneBracketCellViewDelegate* delegate = nullptr;
    // Governs the strip's display alone: a drop in the top zone counts as above either way.
    bool showViewCreateBracketAbove = false;
    bool isReceivingDrag() const { return receivingDrag_; }
    // Turning it off hides the strips and the background; turning it on shows nothing until
    // draggingUpdated runs.
    void setIsReceivingDrag(bool on);

    QLabel* nameLabel() const { return nameLabel_; }
    QPushButton* deleteButton() const { return deleteButton_; }
    VXMouseEnteredTrackinView* headerView() const { return header_; }
    VXMouseEnteredTrackinView* createBracketAboveView() const { return above_; }
    VXMouseEnteredTrackinView* createBracketBelowView() const { return below_; }
    QWidget* selectedBackgroundView() const { return selectedBackground_; }

    void deleteButtonPressed();
    void onRevealInFinder();
    void mouseEnteredView(VXMouseEnteredTrackinView& view) override;
    void mouseExitedView(VXMouseEnteredTrackinView& view) override;

    // The drag protocol, reachable without a window system's drag (tests).
    static bool shouldAllowDrag(const QMimeData* data);
    // `position` is in the row's own coordinates, with y counted from the top.
    int dragTypeForPosition(QPointF position) const;
    // Returns whether the drag is acceptable, and updates the highlight to match.
    bool draggingUpdated(const QMimeData* data, QPointF position);
    bool performDragOperation(const QMimeData* data, QPointF position);

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void updateSelection();
    QLabel* nameLabel_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    VXMouseEnteredTrackinView* header_ = nullptr;
    VXMouseEnteredTrackinView* above_ = nullptr;
    VXMouseEnteredTrackinView* below_ = nullptr;
    VXSView* selectedBackground_ = nullptr;
    VXCorvaneBatchCollectionView* grid_ = nullptr;
    // Set by the last draggingUpdated, cleared by a leave or a drop.
    bool receivingDrag_ = false;
};
