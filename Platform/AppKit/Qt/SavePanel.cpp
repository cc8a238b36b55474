/*
 * Shows save, open-file and choose-folder dialogs without blocking, and reports the answer through
 * a callback. beginSheetModalForWindow passes the panel to the installed presenter; the default
 * one builds a dialog from the panel's fields, opens it and returns, and the dialog's finished
 * signal later stores the path and calls back. Saving uses a dialog of its own that settles the
 * final name and the replace question before it closes. While a save dialog is up, a change of
 * allowed types on the panel also updates its filter and typed name.
 */
#include "Platform/AppKit/Qt/SavePanel.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLayout>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "Platform/AppKit/Qt/Alert.h"

#include <Platform/Text/Text.h>

namespace ns {

namespace {

// Gives one filter holding all the patterns: {"jpg", "png"} becomes "*.jpg *.png".
QString nameFilter(const std::vector<std::string>& extensions) {
    QStringList patterns;
    for (const std::string& ext : extensions) patterns << "*." + QString::fromStdString(ext);
    return patterns.join(' ');
}

// The extension is added to a typed name only after the dialog's own overwrite check, which
// therefore looked at a name that need not exist ("IMG_0959" while "IMG_0959.jpg" is there): the
// question is asked here, on the final name, and "No" goes back to the dialog. A folder of an
// allowed type (a document package) is an item to replace, not a folder to enter.
class SaveDialog final : public QFileDialog {
public:
    SaveDialog(QWidget* parent, std::shared_ptr<SavePanel> panel) : QFileDialog(parent), panel_(std::move(panel)) {
        // The toolkit's overwrite question would come on top of the one asked in accept().
        setOption(QFileDialog::DontConfirmOverwrite, true);
    }

    // The final path the user confirmed; empty until then.
    const std::string& chosen() const { return chosen_; }

    void accept() override {
        const QStringList files = selectedFiles();
        if (files.isEmpty()) return QFileDialog::accept();
        const std::string typed = files.front().toStdString();
        std::string ext = std::filesystem::path(typed).extension().string();
        // Drops the dot and the case, so "a.PNG" gives "png".
        if (!ext.empty()) ext = text::lowerCase(ext.substr(1));
        // A typed extension of another type chooses that type, where an accessory can.
        const auto& allowed = panel_->allowedFileTypes;
        // The callback may replace the panel's allowed types, so the next line reads them again.
        // With "jpg" allowed and "a.png" typed, a switch to "png" keeps "a.png"; without a switch
        // the path becomes "a.png.jpg".
        if (!ext.empty() && !allowed.empty() && !hasAllowedExtension(typed, allowed) && panel_->chooseTypeForExtension)
            panel_->chooseTypeForExtension(ext);
        const std::string path = pathWithAllowedExtension(typed, panel_->allowedFileTypes);
        std::error_code ec;
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // an existing item. The next line follows links, so a link to a folder is treated as a
        // folder.
        const bool exists = std::filesystem::exists(std::filesystem::symlink_status(path, ec));
        const bool folder = exists && std::filesystem::is_directory(std::filesystem::status(path, ec));
        const bool package = folder && hasAllowedExtension(path, panel_->allowedFileTypes);
        // A plain folder typed or picked is entered, as the dialog always did.
        if (folder && !package) return QFileDialog::accept();
        // Returning without a call to the base class keeps the dialog open, with chosen_
        // untouched, so the user can pick another name.
        if (exists && !confirmReplacing(path, panel_->sourcePaths)) return;
        // Must be set before the dialog closes, because the finished handler reads it during that
        // call.
        chosen_ = path;
        // The dialog would enter a package's folder: its own checks are for plain files.
        if (package) return QDialog::accept();
        QFileDialog::accept();
    }

private:
    std::shared_ptr<SavePanel> panel_;
    std::string chosen_;
};

class DialogPresenter final : public SavePanelPresenter {
public:
    void present(const std::shared_ptr<SavePanel>& panel, QWidget* window, std::function<void(int)> done) override {
        // canChooseDirectories is tested first here and below, so it wins over isOpenPanel.
        const bool saving = !panel->canChooseDirectories && !panel->isOpenPanel;
        auto* saveDialog = saving ? new SaveDialog(window, panel) : nullptr;
        QFileDialog* dialog = saveDialog ? saveDialog : new QFileDialog(window);
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        // The presenter keeps no owner for the dialog: it deletes itself once closed.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        if (!panel->directory.empty()) dialog->setDirectory(QString::fromStdString(panel->directory));
        if (panel->canChooseDirectories) {
            dialog->setFileMode(QFileDialog::Directory);
            dialog->setOption(QFileDialog::ShowDirsOnly, true);
            dialog->setAcceptMode(QFileDialog::AcceptOpen);
        } else if (panel->isOpenPanel) {
            // Bundles ("x.plugin") are folders here: a folder of an allowed type is an item too.
            dialog->setFileMode(panel->treatsBundlesAsFiles ? QFileDialog::Directory : QFileDialog::ExistingFile);
            dialog->setAcceptMode(QFileDialog::AcceptOpen);
            if (!panel->allowedFileTypes.empty()) dialog->setNameFilter(nameFilter(panel->allowedFileTypes));
        } else {
            dialog->setAcceptMode(QFileDialog::AcceptSave);
            dialog->selectFile(QString::fromStdString(panel->nameFieldStringValue));
            if (!panel->allowedFileTypes.empty()) dialog->setNameFilter(nameFilter(panel->allowedFileTypes));
            // A type chosen while the dialog shows (the export's format) changes its filter, and a
            // typed name that carried the old type's extension takes the new one.
            QPointer<QFileDialog> shown = dialog;
            // The hook is stored in the panel itself; a shared pointer here would make the panel
            // own itself and never be freed.
            std::weak_ptr<SavePanel> weak = panel;
            // Remembers the types that were in force before a change. It is shared so that copies
            // of the hook see the same list.
            auto before = std::make_shared<std::vector<std::string>>(panel->allowedFileTypes);
            panel->allowedFileTypesDidChange = [shown, weak, before] {
                auto p = weak.lock();
                if (!shown || !p) return;
                // Taken before the filter changes, so that the name is the one the user had typed.
                const QStringList files = shown->selectedFiles();
                shown->setNameFilter(p->allowedFileTypes.empty() ? QString() : nameFilter(p->allowedFileTypes));
                if (!files.isEmpty() && !p->allowedFileTypes.empty()) {
                    const std::filesystem::path typed = files.front().toStdString();
                    // Going from "jpg" to "png" turns "IMG_1.jpg" into "IMG_1.png". A name without
                    // an old type's extension, such as "notes.v2", stays as typed and gets its
                    // extension on accept.
                    if (hasAllowedExtension(typed.string(), *before))
                        shown->selectFile(QString::fromStdString(typed.stem().string() + "." + p->allowedFileTypes.front()));
                }
                *before = p->allowedFileTypes;
            };
        }
        if (!panel->prompt.empty()) dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(panel->prompt));
        // The dialog's own grid: the accessory spans the row below the file type line.
        if (QWidget* accessory = panel->accessoryView()) {
            if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
                grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
            else if (dialog->layout())
                dialog->layout()->addWidget(accessory);
        }
        // Makes the handler below answer once, even if finished is emitted again. It is shared
        // because the lambda's own captures are read-only.
        auto answered = std::make_shared<bool>(false);
        QObject::connect(dialog, &QFileDialog::finished, dialog, [panel, dialog, saveDialog, done, answered](int result) {
            if (*answered) return;
            *answered = true;
            // The accessory goes back to its maker, not down with the dialog.
            if (QWidget* accessory = panel->accessoryView()) accessory->setParent(nullptr);
            // A type change after the answer must not touch a dialog that is closing.
            panel->allowedFileTypesDidChange = nullptr;
            const QStringList files = dialog->selectedFiles();
            if (result != QDialog::Accepted) {
                done(ModalResponseCancel);
            } else if (saveDialog) {
                // An accept that settled no final path counts as a cancel.
                if (saveDialog->chosen().empty()) return done(ModalResponseCancel);
                // The path is stored before the callback runs, so the callback can read it from
                // the panel.
                panel->setPath(saveDialog->chosen());
                done(ModalResponseOK);
            } else if (!files.isEmpty()) {
                panel->setPath(files.front().toStdString());
                done(ModalResponseOK);
            } else {
                done(ModalResponseCancel);
            }
        });
        dialog->open();
    }
};

std::mutex& presenterMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<SavePanelPresenter>& installed() {
    static std::shared_ptr<SavePanelPresenter> p = std::make_shared<DialogPresenter>();
    return p;
}

}  // namespace

std::shared_ptr<SavePanel> SavePanel::savePanel() { return std::make_shared<SavePanel>(); }

void SavePanel::setAllowedFileTypes(std::vector<std::string> types) {
    allowedFileTypes = std::move(types);
    // Called after the new list is stored, because the hook reads allowedFileTypes from the panel.
    if (allowedFileTypesDidChange) allowedFileTypesDidChange();
}

std::shared_ptr<SavePanel> SavePanel::openPanelForFolder() {
    auto panel = std::make_shared<SavePanel>();
    panel->canChooseDirectories = true;
    panel->canChooseFiles = false;
    panel->allowsMultipleSelection = false;
    return panel;
}

std::shared_ptr<SavePanel> SavePanel::openPanelForFile(std::vector<std::string> allowedTypes) {
    auto panel = std::make_shared<SavePanel>();
    panel->isOpenPanel = true;
    panel->canChooseDirectories = false;
    panel->canChooseFiles = true;
    panel->allowsMultipleSelection = false;
    panel->allowedFileTypes = std::move(allowedTypes);
    return panel;
}

void SavePanel::beginSheetModalForWindow(QWidget* window, std::function<void(int)> handler) {
    std::shared_ptr<SavePanelPresenter> presenter;
    {
        std::lock_guard<std::mutex> lock(presenterMutex());
        presenter = installed();
    }
    auto once = std::make_shared<bool>(false);
    // shared_from_this needs a panel already owned by a shared_ptr, as the factory functions above
    // return; one on the stack would throw.
    presenter->present(shared_from_this(), window, [handler = std::move(handler), once](int response) {
        if (*once) return;
        *once = true;
        if (handler) handler(response);
    });
}

std::shared_ptr<SavePanelPresenter> setSavePanelPresenter(std::shared_ptr<SavePanelPresenter> presenter) {
    std::lock_guard<std::mutex> lock(presenterMutex());
    auto previous = installed();
    // An empty argument installs a fresh default presenter, so installed() is never null.
    installed() = presenter ? std::move(presenter) : std::make_shared<DialogPresenter>();
    return previous;
}

bool hasAllowedExtension(const std::string& path, const std::vector<std::string>& allowed) {
    const std::string ext = std::filesystem::path(path).extension().string();
    // Rejects a name with no extension and one that ends in a bare dot. A name such as ".jpg" has
    // no extension either, since its leading dot belongs to the name.
    if (ext.size() < 2) return false;
    const std::string name = text::lowerCase(ext.substr(1));
    // An empty list matches nothing here; callers that take it to mean "every type" must test for
    // it first.
    return std::any_of(allowed.begin(), allowed.end(),
                       [&](const std::string& a) { return text::lowerCase(a) == name; });
}

std::string pathWithAllowedExtension(const std::string& path, const std::vector<std::string>& allowed) {
    if (allowed.empty() || path.empty() || hasAllowedExtension(path, allowed)) return path;
    // The first allowed type is the default. An extension that is not allowed is kept as part of
    // the name: with "jpg" first, "v1.2" becomes "v1.2.jpg".
    return path + "." + allowed.front();
}

bool confirmReplacing(const std::string& path, const std::vector<std::string>& sourcePaths) {
    const std::filesystem::path target(path);
    std::error_code ec;
    const bool source = std::any_of(sourcePaths.begin(), sourcePaths.end(), [&](const std::string& s) {
        std::error_code e;
        // Compares the files themselves rather than the spelling of their paths, so a link to a
        // source photo is recognised. A lookup that fails counts as no match instead of throwing.
        // A match changes the wording of the question, not the choices.
        return !s.empty() && std::filesystem::equivalent(target, s, e);
    });
    Alert alert;
    alert.messageText = "\"" + target.filename().string() + "\" already exists. Do you want to replace it?";
    const std::string folder = target.parent_path().filename().string();
    alert.informativeText =
        source ? "It is one of the photos this document was made from: replacing it overwrites that photo."
               : "An item with the same name already exists in the folder \"" + folder +
                     "\". Replacing it overwrites its current contents.";
    // The order carries meaning: the first button is "No", which is also the answer when no user
    // can reply, so an unattended run overwrites nothing.
    alert.buttons = {"No", "Replace"};
    alert.answerWithoutUser = AlertFirstButtonReturn;
    return alert.runModal() == AlertSecondButtonReturn;
}

}  // namespace ns
