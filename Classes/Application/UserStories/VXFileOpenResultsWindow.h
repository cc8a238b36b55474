#pragma once

#include <QPointer>
#include <QTreeView>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QStandardItemModel;

// The modal list of the files that failed to open, under one expanded header in a tree view;
// nothing in it can be selected. Closing the window (its button, its close box) ends the modal
// run. Main thread only.
class VXFileOpenResultsWindow {
public:
    using Presenter = std::function<void(const std::vector<std::string>& fileNames)>;

    explicit VXFileOpenResultsWindow(const std::vector<std::string>& contentNames);
    ~VXFileOpenResultsWindow();
    VXFileOpenResultsWindow(const VXFileOpenResultsWindow&) = delete;
    VXFileOpenResultsWindow& operator=(const VXFileOpenResultsWindow&) = delete;

    static std::string fileOpenResultsListHeaderName();
    const std::vector<std::string>& contentNames() const { return contentNames_; }

    // Made on first use, with the list filled and its header expanded.
    QWidget* window();
    QTreeView* outlineView() const { return outlineView_; }
    // Shows the window as the application's modal window until it is closed.
    void runModal();
    bool isRunningModal() const { return running_; }
    // Hides the window and ends the modal run; the close box and the button come here.
    void closeWindow();
    void windowWillClose() { closeWindow(); }
    void dismissController() { closeWindow(); }

    // The list's content: the root (nothing) has the header; the header, and only an item equal
    // to it, has the names.
    int numberOfChildrenOfItem(const std::optional<std::string>& item) const;
    std::string childOfItem(int index, const std::optional<std::string>& item) const;
    bool isItemExpandable(const std::string& item) const { return item == fileOpenResultsListHeaderName(); }
    bool shouldSelectItem(const std::string&) const { return false; }

    // Runs the window modally; headless, the list goes to standard error instead.
    static void runModalWithFileNames(const std::vector<std::string>& fileNames);
    // Replaces the window (tests); an empty presenter restores it. Returns the previous one.
    static Presenter setPresenter(Presenter presenter);

private:
    void awakeFromNib();

    std::vector<std::string> contentNames_;
    QPointer<QWidget> window_;
    QPointer<QTreeView> outlineView_;
    QStandardItemModel* model_ = nullptr;
    bool running_ = false;
    uint64_t session_ = 0;
    std::function<void()> quitLoop_;
};
