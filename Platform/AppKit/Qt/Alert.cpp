/*
 * Routes each alert to the one installed presenter and turns the outcome into an integer answer.
 * runModal fetches the presenter and calls it; the default one either logs the alert and takes its
 * preset answer, or runs a Qt message box. While the box is open it is registered with Application
 * as a modal session, so abortModal can close it from outside.
 */
#include "Platform/AppKit/Qt/Alert.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "Platform/AppKit/Qt/Application.h"

namespace ns {

namespace {
std::mutex gMutex;
std::shared_ptr<AlertPresenter>& current() {
    static auto* p = new std::shared_ptr<AlertPresenter>(std::make_shared<DefaultAlertPresenter>());
    return *p;
}
}  // namespace

std::shared_ptr<AlertPresenter> setAlertPresenter(std::shared_ptr<AlertPresenter> presenter) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto previous = current();
    current() = presenter ? std::move(presenter) : std::make_shared<DefaultAlertPresenter>();
    return previous;
}

std::shared_ptr<AlertPresenter> alertPresenter() {
    std::lock_guard<std::mutex> lock(gMutex);
    return current();
}

// The lock is released before present runs, so a presenter may itself call setAlertPresenter; the
// returned pointer keeps it alive until the answer is back.
int Alert::runModal() const { return alertPresenter()->present(*this); }

bool DefaultAlertPresenter::headless() {
    const QString platform = QGuiApplication::platformName();
    // The name is empty when no QGuiApplication has been created.
    return platform.isEmpty() || platform == "offscreen" || platform == "minimal";
}

int DefaultAlertPresenter::present(const Alert& alert) {
    if (headless()) {
        std::string line = "Alert: " + alert.messageText;
        if (!alert.informativeText.empty()) line += " (" + alert.informativeText + ")";
        // The answer becomes a button index: 1001 gives 1, the second title.
        const std::size_t taken = std::size_t(std::max(0, alert.answerWithoutUser - AlertFirstButtonReturn));
        if (taken < alert.buttons.size()) line += " -> \"" + alert.buttons[taken] + "\", as no one can answer";
        line += "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        return alert.answerWithoutUser;
    }
    QMessageBox box;
    box.setText(QString::fromStdString(alert.messageText));
    box.setInformativeText(QString::fromStdString(alert.informativeText));
    std::vector<QAbstractButton*> buttons;
    const std::vector<std::string> titles = alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
    // All buttons share one role, so the answer is found by comparing pointers, not roles.
    for (const auto& t : titles) buttons.push_back(box.addButton(QString::fromStdString(t), QMessageBox::AcceptRole));
    box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    if (!alert.suppressionButtonTitle.empty()) {
        box.setCheckBox(new QCheckBox(QString::fromStdString(alert.suppressionButtonTitle)));
        box.checkBox()->setChecked(alert.suppressionButtonOn);
    }
    bool aborted = false;
    Application& app = Application::sharedApplication();
    // The callback captures locals by reference, so the session must end before this function
    // returns.
    const uint64_t session = app.beginModalSession([&] {
        aborted = true;
        box.reject();
    });
    box.exec();
    app.endModalSession(session);
    if (box.checkBox()) alert.suppressionButtonOn = box.checkBox()->isChecked();
    // Tested before the buttons, so an abort is never reported as a choice.
    if (aborted) return ModalResponseAbort;
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return AlertFirstButtonReturn + int(i);
    return ModalResponseAbort;
}

}  // namespace ns
