#include "Classes/Application/UserStories/VXFileOpenResultsWindow.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <cstdio>

#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/VXServices/VXSLocalization.h"

namespace {

void showList(const std::vector<std::string>& names) {
    const std::string title = VXSLocalization::localizedStringForKey("These files could not be opened:");
    if (ns::DefaultAlertPresenter::headless()) {
        std::string line = title;
        for (const auto& n : names) line += " \"" + n + "\"";
        line += "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        return;
    }
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QString::fromStdString(title), &dialog));
    auto* list = new QListWidget(&dialog);
    for (const auto& n : names) list->addItem(QString::fromStdString(n));
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    auto& app = ns::Application::sharedApplication();
    const uint64_t session = app.beginModalSession([&dialog] { dialog.reject(); });
    dialog.exec();
    app.endModalSession(session);
}

VXFileOpenResultsWindow::Presenter& presenter() {
    static VXFileOpenResultsWindow::Presenter p;
    return p;
}

}  // namespace

void VXFileOpenResultsWindow::runModalWithFileNames(const std::vector<std::string>& fileNames) {
    if (presenter())
        presenter()(fileNames);
    else
        showList(fileNames);
}

VXFileOpenResultsWindow::Presenter VXFileOpenResultsWindow::setPresenter(Presenter p) {
    Presenter previous = std::move(presenter());
    presenter() = std::move(p);
    return previous;
}
