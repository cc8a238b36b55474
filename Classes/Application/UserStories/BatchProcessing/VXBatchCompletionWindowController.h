#pragma once

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QWidget;

// The report over the batch window when a batch ends: success with a button that shows the
// output folder, or cancelled.
class VXBatchCompletionWindowController {
public:
    enum Type : unsigned { TypeFinished = 0, TypeCanceled = 1 };

    VXBatchCompletionWindowController();
    ~VXBatchCompletionWindowController();

    unsigned type() const { return type_; }
    std::vector<std::string> destinationPaths;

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
    // The icon name the report shows.
    std::string iconName() const { return type_ == TypeFinished ? "icon_batch_success" : "icon_batch_cancel"; }

private:
    void windowDidLoad();
    QPointer<QDialog> window_;
    QPointer<QPushButton> showInFinderButton_;
    QPushButton* backButton_ = nullptr;
    QLabel* text_ = nullptr;
    QLabel* image_ = nullptr;
    unsigned type_ = TypeFinished;
    std::function<void()> completion_;
};
