#include "Platform/AppKit/Qt/OpenPanel.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QListView>
#include <QPushButton>
#include <QFileDialog>
#include <QGridLayout>

#include <mutex>

#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/AppKit/Qt/SavePanel.h"

namespace ns {

namespace {

class DialogPresenter final : public OpenPanelPresenter {
public:
    int present(OpenPanel& panel) override {
        if (DefaultAlertPresenter::headless()) return ModalResponseCancel;
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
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
            patterns.removeDuplicates();
            dialog.setNameFilter(patterns.join(' '));
        }
        if (!panel.accessoryCheckBoxTitle.empty()) {
            auto* box = new QCheckBox(QString::fromStdString(panel.accessoryCheckBoxTitle), &dialog);
            box->setChecked(panel.accessoryCheckBoxState);
            QObject::connect(box, &QCheckBox::toggled, &dialog, [&panel](bool on) {
                panel.accessoryCheckBoxState = on;
                if (panel.accessoryCheckBoxChanged) panel.accessoryCheckBoxChanged(on);
            });
            if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) grid->addWidget(box, grid->rowCount(), 0, 1, -1);
        }
        // Files and folders together: the dialog would open a selected folder rather than return
        // it, so Open takes the list's selection as it stands.
        QStringList chosen;
        const bool mixed = panel.canChooseDirectories && panel.canChooseFiles && panel.allowsMultipleSelection;
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        auto* list = dialog.findChild<QListView*>("listView");
        auto* files = dialog.findChild<QFileSystemModel*>();
        if (QPushButton* open = mixed && buttons && list && files ? buttons->button(QDialogButtonBox::Open) : nullptr) {
            open->disconnect();
            QDialog& plain = dialog;
            QObject::connect(open, &QPushButton::clicked, &dialog, [&plain, &chosen, list, files] {
                for (const QModelIndex& index : list->selectionModel()->selectedRows()) chosen << files->filePath(index);
                chosen.isEmpty() ? plain.accept() : plain.done(QDialog::Accepted);
            });
        }
        auto& app = Application::sharedApplication();
        const uint64_t session = app.beginModalSession([&dialog] { dialog.reject(); });
        const int result = dialog.exec();
        app.endModalSession(session);
        panel.currentDirectory = dialog.directory().absolutePath().toStdString();
        if (result != QDialog::Accepted) return ModalResponseCancel;
        panel.paths.clear();
        for (const QString& file : chosen.isEmpty() ? dialog.selectedFiles() : chosen) panel.paths.push_back(file.toStdString());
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

int OpenPanel::runModal() {
    std::shared_ptr<OpenPanelPresenter> presenter;
    {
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
