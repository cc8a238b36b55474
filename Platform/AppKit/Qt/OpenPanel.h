#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QFileDialog;

namespace ns {

// An open panel choosing existing files: the model of what the user is asked, run modally by the
// installed presenter.
struct OpenPanel {
    // Extensions without the dot, matched without regard to case; empty allows every type.
    std::vector<std::string> allowedFileTypes;
    // Where the panel starts; empty leaves the choice to the panel.
    std::string directory;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    // With canChooseDirectories and several files allowed, files and folders are chosen
    // together; without files, folders only.
    bool canChooseFiles = true;
    // A check box under the list when the title is set; its state is read back after the run.
    std::string accessoryCheckBoxTitle;
    bool accessoryCheckBoxState = false;
    std::function<void(bool)> accessoryCheckBoxChanged;
    // The chosen paths, after OK, and the folder the panel showed last.
    std::vector<std::string> paths;
    std::string currentDirectory;

    // ModalResponseOK (with paths set) or ModalResponseCancel.
    int runModal();
};

// Who shows open panels. The default shows a non-native file dialog, and cancels at once when no
// one can answer (headless); tests install a script.
class OpenPanelPresenter {
public:
    virtual ~OpenPanelPresenter() = default;
    virtual int present(OpenPanel& panel) = 0;
};

// The dialog the default presenter shows for `panel`, set up and not shown. A folder whose
// extension is an allowed type is a document package: Open and a double-click choose it as a
// file. `chosen` receives what Open chose when the dialog's own selection would not say it.
std::unique_ptr<QFileDialog> makeOpenDialog(OpenPanel& panel, std::vector<std::string>& chosen);

// Installs a presenter; empty restores the default one. Returns the previous.
std::shared_ptr<OpenPanelPresenter> setOpenPanelPresenter(std::shared_ptr<OpenPanelPresenter> presenter);

}  // namespace ns
