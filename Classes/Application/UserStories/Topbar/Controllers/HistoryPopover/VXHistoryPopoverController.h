#pragma once

#include <QCursor>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cstdint>
#include <map>
#include <memory>

#include "Classes/Application/UserStories/Topbar/Controllers/HistoryPopover/VXHistoryPopoverCellController.h"
#include "Classes/Common/VXViewController.h"
#include "Platform/Foundation/NotificationCenter.h"

class QObject;
class VXHistoryManagerProtocol;
class VXHistoryPopoverMainModelProtocol;

// The history popover's content: the document's history levels, newest first, one row each;
// a click jumps to that level, the refresh button back to the first one. Rows keep their cell
// controllers for the life of the popover. Main thread only.
class VXHistoryPopoverController : public VXViewController, public VXHistoryPopoverCellDelegate {
public:
    // The document should adopt VXHistoryPopoverMainModelProtocol; without it the list is empty.
    static std::shared_ptr<VXHistoryPopoverController> create(const std::shared_ptr<VXMainModelProtocol>& document);
    VXHistoryPopoverController();
    ~VXHistoryPopoverController() override;

    // The table.
    QScrollArea* tableView() const { return tableView_; }
    QPushButton* refreshButton() const { return refreshButton_; }
    uint64_t numberOfRowsInTableView() const;
    static constexpr double kRowHeight = 19;
    double tableViewHeightOfRow(uint64_t) const { return kRowHeight; }
    QWidget* tableViewViewForRow(uint64_t row);
    void reloadData();
    void scrollRowToVisible(uint64_t row);
    // The cell controller made for a row, if any.
    std::shared_ptr<VXHistoryPopoverCellController> cellControllerForRow(uint64_t row) const;
    uint64_t shownRowCount() const { return shownRows_; }

    void didSelectCellWithLevel(uint64_t level) override;
    void btnRefreshPressed();
    void historyManagerDidChangeState() { reloadData(); }

    // The hover check for the mouse at this point on screen.
    void adjustmentLayerCellSelectionHandler(const QPoint& globalMouse);
    void boundsDidChange() { adjustmentLayerCellSelectionHandler(QCursor::pos()); }
    // The popover came on screen or left it: the mouse-moved monitor follows.
    void viewDidAppear();
    void viewDidDisappear();
    bool isMonitoringMouse() const { return eventMonitor_ != nullptr; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    VXHistoryPopoverMainModelProtocol* document() const;
    VXHistoryManagerProtocol* history() const;
    void configTableView();

    QPointer<QScrollArea> tableView_;
    QPointer<QWidget> rowsContainer_;
    QPointer<QVBoxLayout> rows_;
    QPointer<QPushButton> refreshButton_;
    QObject* eventMonitor_ = nullptr;
    std::map<uint64_t, std::shared_ptr<VXHistoryPopoverCellController>> cellControlers_;
    uint64_t shownRows_ = 0;
    ns::Observation currentLevelObservation_, savedLevelObservation_;
};
