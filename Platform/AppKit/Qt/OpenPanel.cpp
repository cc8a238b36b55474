/*
 * Runs an open dialog modally and leaves the chosen paths in the panel. runModal clears the old
 * paths and hands the panel to the installed presenter; the default one builds a dialog, runs it
 * and copies the answer back. A choice arrives by one of two routes: the `chosen` vector, filled
 * when a package or a mixed selection is taken, or else the dialog's own selection. The installed
 * presenter is shared state behind a mutex.
 */
#include "Platform/AppKit/Qt/OpenPanel.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QListView>
#include <QPushButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>

#include <algorithm>
#include <mutex>

#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/AppKit/Qt/SavePanel.h"

namespace ns {

namespace {

bool isAllowedPackage(const QString& path, const std::vector<std::string>& allowedFileTypes) {
    return QFileInfo(path).isDir() && hasAllowedExtension(path.toStdString(), allowedFileTypes);
}

// The toolkit's dialog goes into any folder it is asked to open; a document package is a folder
// that the user knows as one file, so Open and a double-click choose it instead.
class PackageChoosingDialog final : public QFileDialog {
public:
    // Both arguments are kept by reference, so the panel and the vector must outlive the dialog.
    PackageChoosingDialog(const OpenPanel& panel, std::vector<std::string>& chosen) : panel_(panel), chosen_(chosen) {
        // Handles the double-click: the signal comes when the dialog goes into a folder, and if
        // that folder is a package the dialog closes with it as the single choice.
        connect(this, &QFileDialog::directoryEntered, this, [this](const QString& folder) {
            if (!choosesPackages() || !isAllowedPackage(folder, panel_.allowedFileTypes)) return;
            chosen_ = {folder.toStdString()};
            QDialog::done(QDialog::Accepted);
        });
    }

    void accept() override {
        const QStringList files = selectedFiles();
        // One package in the selection is enough to take the whole selection here; without one,
        // the toolkit's own accept decides.
        if (choosesPackages() && std::any_of(files.begin(), files.end(), [this](const QString& f) {
                return isAllowedPackage(f, panel_.allowedFileTypes);
            })) {
            chosen_.clear();
            // Names that do not exist, such as a mistyped one next to a package, are dropped.
            for (const QString& f : files)
                if (QFileInfo::exists(f)) chosen_.push_back(f.toStdString());
            QDialog::done(QDialog::Accepted);
            return;
        }
        QFileDialog::accept();
    }

private:
    bool choosesPackages() const { return panel_.canChooseFiles && !panel_.allowedFileTypes.empty(); }

    const OpenPanel& panel_;
    std::vector<std::string>& chosen_;
};

void prepare(QFileDialog& dialog, OpenPanel& panel, std::vector<std::string>& chosen) {
    // The code below reaches into the dialog's layout and child widgets, which needs the
    // widget-based dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Folders alone, or folders with a single file choice, give Directory mode; folders, files and
    // multiple selection together give ExistingFiles, with the Open button rewired below.
    dialog.setFileMode(panel.canChooseDirectories && !(panel.canChooseFiles && panel.allowsMultipleSelection)
                           ? QFileDialog::Directory
                       : panel.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                       : QFileDialog::ExistingFile);
    if (!panel.directory.empty()) dialog.setDirectory(QString::fromStdString(panel.directory));
    if (!panel.allowedFileTypes.empty()) {
        // Both cases: a camera's "IMG_1.JPG" is the same type as "a.jpg".
        QStringList patterns;
        for (const std::string& ext : panel.allowedFileTypes) {
            patterns << "*." + QString::fromStdString(ext).toLower();
            patterns << "*." + QString::fromStdString(ext).toUpper();
        }
        // "jpg" gives "*.jpg" and "*.JPG", but an extension without letters, such as "001", gives
        // the same pattern twice.
        patterns.removeDuplicates();
        dialog.setNameFilter(patterns.join(' '));
    }
    if (!panel.accessoryCheckBoxTitle.empty()) {
        auto* box = new QCheckBox(QString::fromStdString(panel.accessoryCheckBoxTitle), &dialog);
        // Set before the signal is connected, so the starting state does not call
        // accessoryCheckBoxChanged.
        box->setChecked(panel.accessoryCheckBoxState);
        QObject::connect(box, &QCheckBox::toggled, &dialog, [&panel](bool on) {
            panel.accessoryCheckBoxState = on;
            if (panel.accessoryCheckBoxChanged) panel.accessoryCheckBoxChanged(on);
        });
        // rowCount() is the first row below the existing ones, and a column span of -1 reaches to
        // the right edge.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) grid->addWidget(box, grid->rowCount(), 0, 1, -1);
    }
    // Files and folders together: the dialog would open a selected folder rather than return
    // it, so Open takes the list's selection as it stands.
    const bool mixed = panel.canChooseDirectories && panel.canChooseFiles && panel.allowsMultipleSelection;
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    auto* list = dialog.findChild<QListView*>("listView");
    auto* files = dialog.findChild<QFileSystemModel*>();
    if (QPushButton* open = mixed && buttons && list && files ? buttons->button(QDialogButtonBox::Open) : nullptr) {
        // Drops the button's existing connections; otherwise the toolkit's accept would run as
        // well and enter a selected folder.
        open->disconnect();
        // accept() and done() are protected in QFileDialog but public in QDialog; the calls are
        // virtual, so accept() still reaches the override above.
        QDialog& plain = dialog;
        QObject::connect(open, &QPushButton::clicked, &dialog, [&plain, &chosen, list, files] {
            for (const QModelIndex& index : list->selectionModel()->selectedRows())
                chosen.push_back(files->filePath(index).toStdString());
            // With nothing selected in the list, a typed name is left to accept().
            chosen.empty() ? plain.accept() : plain.done(QDialog::Accepted);
        });
    }
}

class DialogPresenter final : public OpenPanelPresenter {
public:
    int present(OpenPanel& panel) override {
        if (DefaultAlertPresenter::headless()) return ModalResponseCancel;
        std::vector<std::string> chosen;
        std::unique_ptr<QFileDialog> dialog = makeOpenDialog(panel, chosen);
        auto& app = Application::sharedApplication();
        const uint64_t session = app.beginModalSession([&dialog] { dialog->reject(); });
        const int result = dialog->exec();
        app.endModalSession(session);
        // Stored before the result is looked at, so a cancelled run also reports the last folder.
        panel.currentDirectory = dialog->directory().absolutePath().toStdString();
        if (result != QDialog::Accepted) return ModalResponseCancel;
        panel.paths.clear();
        // The dialog's selection is a fallback: a non-empty `chosen` already holds the exact
        // answer.
        if (chosen.empty())
            for (const QString& file : dialog->selectedFiles()) chosen.push_back(file.toStdString());
        panel.paths = chosen;
        return panel.paths.empty() ? ModalResponseCancel : ModalResponseOK;
    }
};

std::mutex& presenterMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<OpenPanelPresenter>& installed() {
    static std::shared_ptr<OpenPanelPresenter> p = std::make_shared<DialogPresenter>();
    return p;
}

}  // namespace

std::unique_ptr<QFileDialog> makeOpenDialog(OpenPanel& panel, std::vector<std::string>& chosen) {
    auto dialog = std::make_unique<PackageChoosingDialog>(panel, chosen);
    prepare(*dialog, panel, chosen);
    return dialog;
}

int OpenPanel::runModal() {
    std::shared_ptr<OpenPanelPresenter> presenter;
    {
        // The lock covers just the copy, so a presenter can be installed while the dialog runs;
        // the copy keeps the running one alive.
        std::lock_guard<std::mutex> lock(presenterMutex());
        presenter = installed();
    }
    paths.clear();
    const int answer = presenter->present(*this);
    if (answer != ModalResponseOK) paths.clear();
    return answer;
}

std::shared_ptr<OpenPanelPresenter> setOpenPanelPresenter(std::shared_ptr<OpenPanelPresenter> presenter) {
    std::lock_guard<std::mutex> lock(presenterMutex());
    auto previous = installed();
    installed() = presenter ? std::move(presenter) : std::make_shared<DialogPresenter>();
    return previous;
}

}  // namespace ns
