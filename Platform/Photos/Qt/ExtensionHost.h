#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/Qt/ViewController.h"
#include "Platform/Photos/ContentEditing.h"

namespace ph {

// An editing extension's principal class: a view controller that keeps the editing contract.
// The host shows its view in the host's window and tells it when that view is about to appear.
class EditingViewController : public ns::ViewController, public ContentEditingController {
public:
    using ns::ViewController::ViewController;
    virtual void viewWillAppear() {}
};

// The principal classes by the name the extension's Info.plist gives under "NSExtension" /
// "NSExtensionPrincipalClass"; an extension registers its class when its file loads.
using PrincipalClassMaker = std::function<std::shared_ptr<EditingViewController>()>;
bool registerPrincipalClass(const std::string& name, PrincipalClassMaker maker);
std::shared_ptr<EditingViewController> makePrincipalClass(const std::string& name);

// Plays Photos for one edit of one photo: a window of ours with Cancel and Done above the
// extension's view. Done asks the extension to finish; the edit has succeeded when the output
// came back with adjustment data and the rendered file exists. Main thread only; the
// extension's completion may come on any thread and is brought back to the main queue.
class ExtensionHost {
public:
    enum class State { Idle, Editing, Finishing, Finished, Failed, Cancelled };
    // Which of the two starting calls reaches the extension first.
    enum class Order { InputFirst, AppearanceFirst };

    explicit ExtensionHost(std::shared_ptr<EditingViewController> controller);
    ~ExtensionHost();
    ExtensionHost(const ExtensionHost&) = delete;
    ExtensionHost& operator=(const ExtensionHost&) = delete;

    // Starts the edit of the photo, the result to go to renderedPath. Earlier adjustment data
    // reach the extension only when it says it can read them. False (said on standard error)
    // when the photo is not a readable file.
    bool open(const std::string& photoPath, const std::string& renderedPath, Order order = Order::InputFirst,
              std::optional<AdjustmentData> earlierAdjustment = std::nullopt);
    void finish();
    void cancel();

    State state() const { return state_; }
    const std::shared_ptr<ContentEditingOutput>& output() const { return output_; }
    const std::shared_ptr<EditingViewController>& controller() const { return controller_; }
    QWidget* window() const { return window_; }
    // Called once the edit has ended (finished, failed or cancelled).
    std::function<void()> onEnded;

private:
    void ended(State state);
    void outputArrived(std::shared_ptr<ContentEditingOutput> output);

    std::shared_ptr<EditingViewController> controller_;
    QPointer<QWidget> window_;
    QPointer<QWidget> doneButton_;
    std::shared_ptr<ContentEditingInput> input_;
    std::shared_ptr<ContentEditingOutput> output_;
    State state_ = State::Idle;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The entry point of an editing extension's program: plays Photos on the photo named on the
// command line, with the principal class of the program's Info.plist.
//   PROGRAM PHOTO [-PHRenderedContentPath PATH]
// The host reads "finish" and "cancel" lines on standard input besides its Done and Cancel
// buttons, and says on standard output what happened ("PHHost: ..."). The exit status is 0
// after a finished or cancelled edit, 1 when the edit failed or could not start.
int NSExtensionMain(int argc, char** argv);

}  // namespace ph
