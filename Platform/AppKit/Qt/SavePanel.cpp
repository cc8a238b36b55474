#include "Platform/AppKit/Qt/SavePanel.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLayout>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

namespace ns {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

QString nameFilter(const std::vector<std::string>& extensions) {
    QStringList patterns;
    for (const std::string& ext : extensions) patterns << "*." + QString::fromStdString(ext);
    return patterns.join(' ');
}

class DialogPresenter final : public SavePanelPresenter {
public:
    void present(const std::shared_ptr<SavePanel>& panel, QWidget* window, std::function<void(int)> done) override {
        auto* dialog = new QFileDialog(window);
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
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
            std::weak_ptr<SavePanel> weak = panel;
            auto before = std::make_shared<std::vector<std::string>>(panel->allowedFileTypes);
            panel->allowedFileTypesDidChange = [shown, weak, before] {
                auto p = weak.lock();
                if (!shown || !p) return;
                const QStringList files = shown->selectedFiles();
                shown->setNameFilter(p->allowedFileTypes.empty() ? QString() : nameFilter(p->allowedFileTypes));
                if (!files.isEmpty() && !p->allowedFileTypes.empty()) {
                    const std::filesystem::path typed = files.front().toStdString();
                    const std::string ext = typed.has_extension() ? lower(typed.extension().string().substr(1)) : "";
                    if (std::find(before->begin(), before->end(), ext) != before->end())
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
        auto answered = std::make_shared<bool>(false);
        QObject::connect(dialog, &QFileDialog::finished, dialog, [panel, dialog, done, answered](int result) {
            if (*answered) return;
            *answered = true;
            // The accessory goes back to its maker, not down with the dialog.
            if (QWidget* accessory = panel->accessoryView()) accessory->setParent(nullptr);
            panel->allowedFileTypesDidChange = nullptr;
            const QStringList files = dialog->selectedFiles();
            if (result == QDialog::Accepted && !files.isEmpty()) {
                std::string path = files.front().toStdString();
                // A typed extension of another type chooses that type, where an accessory can.
                const std::filesystem::path typed = path;
                const std::string ext = typed.has_extension() ? lower(typed.extension().string().substr(1)) : "";
                const auto& allowed = panel->allowedFileTypes;
                if (!ext.empty() && !allowed.empty() && std::find(allowed.begin(), allowed.end(), ext) == allowed.end() &&
                    panel->chooseTypeForExtension)
                    panel->chooseTypeForExtension(ext);
                if (!panel->canChooseDirectories && !panel->isOpenPanel) path = pathWithAllowedExtension(path, panel->allowedFileTypes);
                panel->setPath(path);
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
    presenter->present(shared_from_this(), window, [handler = std::move(handler), once](int response) {
        if (*once) return;
        *once = true;
        if (handler) handler(response);
    });
}

std::shared_ptr<SavePanelPresenter> setSavePanelPresenter(std::shared_ptr<SavePanelPresenter> presenter) {
    std::lock_guard<std::mutex> lock(presenterMutex());
    auto previous = installed();
    installed() = presenter ? std::move(presenter) : std::make_shared<DialogPresenter>();
    return previous;
}

std::string pathWithAllowedExtension(const std::string& path, const std::vector<std::string>& allowed) {
    if (allowed.empty() || path.empty()) return path;
    std::string ext = std::filesystem::path(path).extension().string();
    if (!ext.empty()) ext = lower(ext.substr(1));
    for (const std::string& a : allowed)
        if (lower(a) == ext) return path;
    return path + "." + allowed.front();
}

}  // namespace ns
