#pragma once

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QWidget;

// The report over the batch window when a batch ends: success with a button that shows the
// output folder, a finished batch that lost items (how many were written, and each lost item
// with its reason), or cancelled.
class VXBatchCompletionWindowController {
public:
    enum Type : unsigned { TypeFinished = 0, TypeCanceled = 1 };

    // An item that ended without its file: its source names and why.
    struct FailedItem {
        std::string name;
        std::string reason;
    };

    VXBatchCompletionWindowController();
    ~VXBatchCompletionWindowController();

    unsigned type() const { return type_; }
    std::vector<std::string> destinationPaths;
    // Of a finished batch: how many items it had, and those that were not written.
    size_t itemCount = 0;
    std::vector<FailedItem> failedItems;

    // Shows the report over the parent's window; `completion` runs once it has closed.
    void showInWindow(QWidget* parent, int positionType, unsigned completionControllerType, std::function<void()> completion);
    void configure();
    void onOkButton();
    void onShowInFinder();
    // Opens the folder when every path lies in one; nothing otherwise.
    void openOutputFolderIfNeeded() const;

    QDialog* window() const { return window_; }
    QPushButton* showInFinderButton() const { return showInFinderButton_; }
    QPushButton* backButton() const { return backButton_; }
    QLabel* completionTextfield() const { return text_; }
    QLabel* completionImage() const { return image_; }
    // The lost items, one row each; hidden when none was lost.
    QListWidget* failedItemsList() const { return failedList_; }
    // The icon name the report shows.
    std::string iconName() const { return succeeded() ? "icon_batch_success" : "icon_batch_cancel"; }
    // A finished batch that lost no item.
    bool succeeded() const { return type_ == TypeFinished && failedItems.empty(); }

private:
    void windowDidLoad();
    QPointer<QDialog> window_;
    QPointer<QPushButton> showInFinderButton_;
    QPushButton* backButton_ = nullptr;
    QLabel* text_ = nullptr;
    QLabel* image_ = nullptr;
    QListWidget* failedList_ = nullptr;
    unsigned type_ = TypeFinished;
    std::function<void()> completion_;
};
