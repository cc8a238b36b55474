#include "Platform/AppKit/Qt/OpenPanel.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/AppKit/Qt/SavePanel.h"

namespace ns {

namespace {

std::string changedCase(std::string s, bool upper) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [upper](unsigned char c) { return char(upper ? std::toupper(c) : std::tolower(c)); });
    return s;
}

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
                patterns << "*." + QString::fromStdString(changedCase(ext, false));
                patterns << "*." + QString::fromStdString(changedCase(ext, true));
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
        auto& app = Application::sharedApplication();
        const uint64_t session = app.beginModalSession([&dialog] { dialog.reject(); });
        const int result = dialog.exec();
        app.endModalSession(session);
        panel.currentDirectory = dialog.directory().absolutePath().toStdString();
        if (result != QDialog::Accepted) return ModalResponseCancel;
        panel.paths.clear();
        for (const QString& file : dialog.selectedFiles()) panel.paths.push_back(file.toStdString());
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
