/*
 * Runs one photo edit by handing an input to a view controller, showing its view in a window and
 * waiting for its output. NSExtensionMain looks up the controller in a name-to-maker registry,
 * sets onEnded and then calls open(). Buttons, the window's close event and standard input lines
 * all lead to finish() or cancel(), which act only while the state is Editing. Both paths meet in
 * ended(), which stores the final state before onEnded reads it.
 */
#include "Platform/Photos/Qt/ExtensionHost.h"

#include <Platform/ImageIO/ImageSource.h>

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <unistd.h>

#include "Platform/AppKit/Qt/Application.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Thread.h"
#include "Platform/Foundation/MainQueue.h"

namespace ph {

namespace {

// A function-local static is built on first use, so a registration made while another file's
// statics are initialised finds a live map. The lock below works the same way; hold it for every
// access to this map.
std::map<std::string, PrincipalClassMaker>& principalClasses() {
    static std::map<std::string, PrincipalClassMaker> classes;
    return classes;
}

std::mutex& principalClassesLock() {
    static std::mutex m;
    return m;
}

// The host's window: closing it cancels the edit, as Photos' own Cancel does.
class HostWindow : public QWidget {
public:
    // May be empty; closeEvent then just closes the window.
    std::function<void()> closing;

protected:
    void closeEvent(QCloseEvent* event) override {
        if (closing) closing();
        QWidget::closeEvent(event);
    }
};

// Upper bound for the placeholder's size in pixels.
constexpr double kPlaceholderSide = 1024;

// Null when the file can't be opened as an image source. open() doesn't check for this and passes
// the null on to the controller.
imageio::ImageRef placeholderFor(const std::string& path) {
    auto source = imageio::ImageSource::createWithPath(path);
    if (!source) return nullptr;
    imageio::ThumbnailOptions options;
    options.maxPixelSize = kPlaceholderSide;
    options.createWithTransform = true;
    options.createFromImageIfAbsent = true;
    return source->createThumbnail(0, options);
}

}  // namespace

// A second registration under the same name replaces the first. The constant true result lets a
// static variable's initialiser make the call.
bool registerPrincipalClass(const std::string& name, PrincipalClassMaker maker) {
    std::lock_guard lock(principalClassesLock());
    principalClasses()[name] = std::move(maker);
    return true;
}

std::shared_ptr<EditingViewController> makePrincipalClass(const std::string& name) {
    // The maker is copied under the lock and run after its release. The mutex is not recursive, so
    // a maker that used the registry would otherwise deadlock.
    PrincipalClassMaker maker;
    {
        std::lock_guard lock(principalClassesLock());
        const auto it = principalClasses().find(name);
        if (it == principalClasses().end()) return nullptr;
        maker = it->second;
    }
    return maker ? maker() : nullptr;
}

ExtensionHost::ExtensionHost(std::shared_ptr<EditingViewController> controller) : controller_(std::move(controller)) {}

ExtensionHost::~ExtensionHost() {
    *alive_ = false;
    // The pointer is null if open() never got as far as making the window, or if Qt has already
    // deleted it.
    if (window_) {
        // The extension's view belongs to its controller, which may outlive the window.
        if (controller_ && controller_->isViewLoaded()) controller_->view()->setParent(nullptr);
        delete window_.data();
    }
}

bool ExtensionHost::open(const std::string& photoPathGiven, const std::string& renderedPathGiven, Order order,
                         std::optional<AdjustmentData> earlierAdjustment) {
    std::error_code ec;
    // The host hands over file URLs: absolute paths.
    const std::string photoPath = std::filesystem::absolute(photoPathGiven, ec).string();
    const std::string renderedPath = std::filesystem::absolute(renderedPathGiven, ec).string();
    // No path sets the state back to Idle, so a host plays at most one edit. A false return here
    // or just below leaves the state as it was.
    if (!controller_ || state_ != State::Idle) return false;
    if (!std::filesystem::is_regular_file(photoPath, ec)) {
        std::fprintf(stderr, "PHHost: %s is not a readable photo\n", photoPath.c_str());
        return false;
    }
    if (earlierAdjustment && !controller_->canHandleAdjustmentData(*earlierAdjustment)) earlierAdjustment.reset();
    input_ = std::make_shared<ContentEditingInput>(ns::URL::fileURLWithPath(photoPath),
                                                   ns::URL::fileURLWithPath(renderedPath), std::move(earlierAdjustment));

    auto* window = new HostWindow;
    window->setObjectName("PHHostWindow");
    window->setWindowTitle(QString::fromStdString(std::filesystem::path(photoPath).filename().string()));
    window->resize(1400, 900);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(window);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 4, 8, 4);
    auto* cancelButton = new QPushButton("Cancel", bar);
    cancelButton->setObjectName("PHHostCancel");
    auto* doneButton = new QPushButton("Done", bar);
    doneButton->setObjectName("PHHostDone");
    // The host's buttons must not take the keys the extension's editor listens to.
    cancelButton->setFocusPolicy(Qt::NoFocus);
    doneButton->setFocusPolicy(Qt::NoFocus);
    barLayout->addWidget(cancelButton);
    barLayout->addStretch(1);
    barLayout->addWidget(doneButton);
    layout->addWidget(bar);
    // Adding the view to the layout makes the window its parent, which is why the destructor has
    // to detach it. Stretch 1 gives the view the height the button bar leaves.
    layout->addWidget(controller_->view(), 1);
    window_ = window;
    doneButton_ = doneButton;
    // With the window as context object, both connections end when it is deleted.
    QObject::connect(cancelButton, &QPushButton::clicked, window, [this] { cancel(); });
    QObject::connect(doneButton, &QPushButton::clicked, window, [this] { finish(); });
    // Closing the window after Done, or after the edit has ended, cancels nothing.
    window->closing = [this] {
        if (state_ == State::Editing) cancel();
    };

    // Set before the controller is called, because finish() and cancel() ignore requests in any
    // other state.
    state_ = State::Editing;
    const imageio::ImageRef placeholder = placeholderFor(photoPath);
    if (order == Order::InputFirst) controller_->startContentEditingWithInput(input_, placeholder);
    controller_->viewWillAppear();
    window->show();
    if (order == Order::AppearanceFirst) controller_->startContentEditingWithInput(input_, placeholder);
    return true;
}

void ExtensionHost::finish() {
    if (state_ != State::Editing || !controller_) return;
    // Must come before the call below: the controller may complete at once, and outputArrived()
    // drops an output that finds any state but Finishing. It also makes a second Done harmless.
    state_ = State::Finishing;
    if (doneButton_) doneButton_->setEnabled(false);
    // The completion can come after the host is gone. The weak pointer expires with the host, so
    // the late call never touches it.
    std::weak_ptr<bool> alive = alive_;
    controller_->finishContentEditingWithCompletionHandler([this, alive](std::shared_ptr<ContentEditingOutput> output) {
        auto arrived = [this, alive, output] {
            if (alive.lock()) outputArrived(output);
        };
        if (ns::isMainThread())
            arrived();
        else
            ns::MainQueue::async(arrived);
    });
}

void ExtensionHost::outputArrived(std::shared_ptr<ContentEditingOutput> output) {
    // A controller that completes twice is heard once, since the first output moves the state on.
    if (state_ != State::Finishing) return;
    output_ = std::move(output);
    std::error_code ec;
    // The error code overload makes a failed file check count as false instead of throwing.
    const bool rendered = output_ && output_->adjustmentData() &&
                          std::filesystem::is_regular_file(output_->renderedContentURL().path(), ec);
    ended(rendered ? State::Finished : State::Failed);
}

void ExtensionHost::cancel() {
    if (state_ != State::Editing || !controller_) return;
    controller_->cancelContentEditing();
    ended(State::Cancelled);
}

void ExtensionHost::ended(State state) {
    state_ = state;
    if (onEnded) onEnded();
}

int NSExtensionMain(int argc, char** argv) {
    std::unique_ptr<QApplication> qapp;
    // Declared first so that it is destroyed last, after the widgets made below. An application
    // object that already exists is reused.
    if (!QCoreApplication::instance()) qapp = std::make_unique<QApplication>(argc, argv);
    auto& app = ns::Application::sharedApplication();
    app.bindToEventLoop();

    std::string photo, rendered;
    // The first argument without a leading dash is the photo, and later ones are ignored. A
    // trailing -PHRenderedContentPath with no value is skipped.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-PHRenderedContentPath" && i + 1 < argc)
            rendered = argv[++i];
        else if (!arg.empty() && arg[0] != '-' && photo.empty())
            photo = arg;
    }
    if (photo.empty()) {
        std::fprintf(stderr, "usage: %s PHOTO [-PHRenderedContentPath PATH]\n", argc > 0 ? argv[0] : "extension");
        return 1;
    }
    // For /a/IMG_1.jpg the stem is IMG_1, so the default is IMG_1-FullSizeRender.tiff in the
    // temporary directory.
    if (rendered.empty())
        rendered = (std::filesystem::temp_directory_path() / (std::filesystem::path(photo).stem().string() +
                                                              "-FullSizeRender.tiff")).string();

    const ns::Dictionary info = ns::Bundle::mainBundle().infoDictionary();
    const ns::Value* extension = ns::find(info, "NSExtension");
    const ns::Value* principal =
        extension && extension->asDictionary() ? ns::find(*extension->asDictionary(), "NSExtensionPrincipalClass") : nullptr;
    // A missing dictionary or key gives an empty name, which goes through the same lookup and
    // error message as an unknown one.
    const std::string principalName = principal ? principal->stringValue() : std::string();
    auto controller = makePrincipalClass(principalName);
    if (!controller) {
        std::fprintf(stderr, "PHHost: the extension's principal class \"%s\" is not known\n", principalName.c_str());
        return 1;
    }

    auto host = std::make_unique<ExtensionHost>(controller);
    host->onEnded = [&host, &app] {
        switch (host->state()) {
            case ExtensionHost::State::Finished: {
                // Both dereferences hold because Finished is set only when the output and its
                // adjustment data exist.
                const auto& adjustment = *host->output()->adjustmentData();
                std::printf("PHHost: finished %s\nPHHost: adjustment %s %s %zu bytes\n",
                            host->output()->renderedContentURL().path().c_str(), adjustment.formatIdentifier.c_str(),
                            adjustment.formatVersion.c_str(), adjustment.data.size());
                app.setExitStatus(0);
                break;
            }
            case ExtensionHost::State::Cancelled:
                std::printf("PHHost: cancelled\n");
                app.setExitStatus(0);
                break;
            // Only Failed gets here, as ended() is called with no other remaining state.
            default:
                std::printf("PHHost: the edit failed\n");
                app.setExitStatus(1);
                break;
        }
        // Output to a pipe is block-buffered, so without the flush a driving script would not see
        // the result yet.
        std::fflush(stdout);
        // After the extension's own clean-up, which it queues on the main queue.
        ns::MainQueue::async([&app] { app.terminate(nullptr); });
    };

    // Commands of a script or a test, one a line.
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // At end of input the descriptor stays readable, so an enabled notifier would fire
            // again and again.
            commands.setEnabled(false);  // end of input: the buttons remain
            return;
        }
        // A read may split or join lines. "fin" followed by "ish\ncancel\n" runs nothing at first,
        // then finish(), then a cancel() that is ignored because the state has left Editing.
        pending.append(buffer, size_t(n));
        for (auto at = pending.find('\n'); at != std::string::npos; at = pending.find('\n')) {
            const std::string line = pending.substr(0, at);
            pending.erase(0, at + 1);
            if (line == "finish") host->finish();
            if (line == "cancel") host->cancel();
        }
    });

    if (!host->open(photo, rendered)) return 1;
    std::printf("PHHost: editing %s\n", photo.c_str());
    std::fflush(stdout);
    const int status = app.run();
    // Deletes the window while the application object still exists, which Qt widgets need.
    host.reset();
    return status;
}

}  // namespace ph
