#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Common/Views/VXBackgroundView.h"
#include "Platform/AppKit/Qt/ViewController.h"
#include "Platform/Foundation/NotificationCenter.h"

// Posted with the popover's window as object when the mouse enters a row; its user info names
// the highlighted cell controller under kVXHistoryPopoverCellMouseInsideKey, or is empty when the
// mouse left the table.
inline constexpr const char* kVXHistoryPopoverCellMouseInsideNotification = "VXHistoryPopoverCellMouseInsideNotification";
inline constexpr const char* kVXHistoryPopoverCellMouseInsideKey = "VXHistoryPopoverCellMouseInsideKey";

class VXHistoryPopoverCellDelegate {
public:
    virtual ~VXHistoryPopoverCellDelegate() = default;
    virtual void didSelectCellWithLevel(uint64_t level) = 0;
};

// One row of the history popover: the step's action name and additional information, a check
// mark on the current step, dimmed text on undone steps, a blue highlight under the mouse.
// Main thread only.
class VXHistoryPopoverCellController : public ns::ViewController,
                                       public std::enable_shared_from_this<VXHistoryPopoverCellController> {
public:
    VXHistoryPopoverCellController();
    ~VXHistoryPopoverCellController() override;

    const std::string& name() const { return name_; }
    void setName(const std::string& name);
    const std::string& value() const { return value_; }
    void setValue(const std::string& value);
    uint64_t level() const { return level_; }
    void setLevel(uint64_t level) { level_ = level; }
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    bool dimmed() const { return dimmed_; }
    void setDimmed(bool dimmed);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    std::weak_ptr<VXHistoryPopoverCellDelegate> delegate;

    // Outlets (valid once the view is loaded).
    VXBackgroundView* viewBackground() const { return viewBackground_; }
    QLabel* lblName() const { return lblName_; }
    QLabel* lblValue() const { return lblValue_; }
    QLabel* selectedCheck() const { return selectedCheck_; }
    QAbstractButton* clickButton() const { return clickButton_; }

    void clickDetected();
    // The mouse, at this point on screen, is over the row's button.
    void mouseEntered(const QPoint& globalMouse);
    void mouseDidEnter(const ns::Notification& notification);

    static QColor textColor() { return QColor(Qt::white); }
    static QColor dimmedTextColor() { return QColor(0xA1, 0xA1, 0xA1); }
    static QColor highlightColor() { return QColor(0x02, 0x62, 0xCC); }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void refreshName();
    void refreshValue();
    void refreshColors();
    void refreshCheck();
    void removeObservers() { mouseInsideObservation_.remove(); }

    std::string name_, value_;
    uint64_t level_ = 0;
    bool selected_ = false, dimmed_ = false, highlighted_ = false;
    QPointer<VXBackgroundView> viewBackground_;
    QPointer<QLabel> lblName_, lblValue_, selectedCheck_;
    QPointer<QAbstractButton> clickButton_;
    ns::Observation mouseInsideObservation_;
};
