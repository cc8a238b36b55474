#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ns {

// Answers of a modal run: the n-th button gives FirstButtonReturn + n; an aborted run gives
// ModalResponseAbort.
inline constexpr int AlertFirstButtonReturn = 1000;
inline constexpr int AlertSecondButtonReturn = 1001;
inline constexpr int ModalResponseAbort = -1001;

struct Alert {
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;  // the first is the default
    // Taken when no one can answer (headless): the first button unless the question says which
    // answer lets an unattended run go on.
    int answerWithoutUser = AlertFirstButtonReturn;
    // A check box under the message when titled; the presenter leaves its state here.
    std::string suppressionButtonTitle;
    mutable bool suppressionButtonOn = false;

    // Shown by the application's presenter, modally.
    int runModal() const;
};

// Who shows alerts and brings back the answer. Exactly one is installed.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    virtual int present(const Alert& alert) = 0;
};

// A window when someone can answer; otherwise the alert is written to standard error and its
// answer without a user is taken.
class DefaultAlertPresenter final : public AlertPresenter {
public:
    int present(const Alert& alert) override;
    // True when no one can answer: an offscreen or minimal platform, or no display.
    static bool headless();
};

// For tests: answers from a script, called with each alert in turn.
class ScriptedAlertPresenter final : public AlertPresenter {
public:
    using Script = std::function<int(const Alert&)>;
    explicit ScriptedAlertPresenter(Script script) : script_(std::move(script)) {}
    int present(const Alert& alert) override {
        shown.push_back(alert);
        return script_ ? script_(alert) : AlertFirstButtonReturn;
    }
    std::vector<Alert> shown;

private:
    Script script_;
};

// Installs a presenter; empty restores the default one. Returns the previous.
std::shared_ptr<AlertPresenter> setAlertPresenter(std::shared_ptr<AlertPresenter> presenter);
std::shared_ptr<AlertPresenter> alertPresenter();

}  // namespace ns
