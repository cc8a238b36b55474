#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ns {

inline constexpr int ModalResponseCancel = 0;
inline constexpr int ModalResponseOK = 1;

// A save panel (or, with `canChooseDirectories`, an open panel choosing folders): the model of
// what the user is asked, shown by the installed presenter. The accessory view is shown below
// the file list and stays owned by whoever made it until the panel shows it.
class SavePanel : public std::enable_shared_from_this<SavePanel> {
public:
    static std::shared_ptr<SavePanel> savePanel();
    // Chooses one existing folder.
    static std::shared_ptr<SavePanel> openPanelForFolder();
    // Chooses one existing file of the types (extensions without the dot; empty for any).
    static std::shared_ptr<SavePanel> openPanelForFile(std::vector<std::string> allowedTypes);

    std::string nameFieldStringValue;
    std::string prompt;
    std::string directory;
    // Extensions without the dot; empty allows every type. Changed while the panel shows through
    // setAllowedFileTypes, so that the dialog's type filter and the typed name follow.
    std::vector<std::string> allowedFileTypes;
    void setAllowedFileTypes(std::vector<std::string> types);
    // Set by the presenter while the panel shows: told after the allowed types changed.
    std::function<void()> allowedFileTypesDidChange;
    // Set by an accessory that chooses the file's type: asked with an extension the user typed
    // that the panel does not allow; true when it switched the panel to a type of that extension.
    std::function<bool(const std::string& extension)> chooseTypeForExtension;
    bool canSelectHiddenExtension = false;
    bool extensionHidden = false;
    bool canChooseDirectories = false;
    bool canChooseFiles = true;
    bool allowsMultipleSelection = false;
    // Picks an existing item instead of naming a new file.
    bool isOpenPanel = false;
    // An open panel that picks bundles, which are folders on this platform.
    bool treatsBundlesAsFiles = false;
    // The files the thing being saved was made from (a document's photos): the question before
    // one of them is replaced says so.
    std::vector<std::string> sourcePaths;

    QWidget* accessoryView() const { return accessoryView_; }
    void setAccessoryView(QWidget* view) { accessoryView_ = view; }

    // The chosen path after OK: the folder joined with the name, with the first allowed
    // extension added when the name carries none of them.
    const std::string& path() const { return path_; }
    void setPath(std::string path) { path_ = std::move(path); }

    // Shows the panel over the window; the handler gets OK or Cancel once.
    void beginSheetModalForWindow(QWidget* window, std::function<void(int)> handler);

private:
    QPointer<QWidget> accessoryView_;
    std::string path_;
};

// Who shows panels. The default shows a non-native file dialog; tests install a script.
class SavePanelPresenter {
public:
    virtual ~SavePanelPresenter() = default;
    // Calls `done` once with OK (after setting the panel's path) or Cancel.
    virtual void present(const std::shared_ptr<SavePanel>& panel, QWidget* window, std::function<void(int)> done) = 0;
};

std::shared_ptr<SavePanelPresenter> setSavePanelPresenter(std::shared_ptr<SavePanelPresenter> presenter);

// Whether the name's extension is one of the allowed ones (extensions without the dot), compared
// without case; never for a name without one or no allowed type.
bool hasAllowedExtension(const std::string& path, const std::vector<std::string>& allowed);

// The path with the panel's first allowed extension added when it has none of them.
std::string pathWithAllowedExtension(const std::string& path, const std::vector<std::string>& allowed);

// The question before a save replaces what is at `path` (the final name, its extension added):
// "No" is the default and the answer where no one can answer. True to replace.
bool confirmReplacing(const std::string& path, const std::vector<std::string>& sourcePaths);

}  // namespace ns
