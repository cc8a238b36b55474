// Shadowpin: the second cursor that the editor shows while cloning, at the clone source's offset
// from the pointer. Started by the editor with one end of a private channel as its only way in;
// without one it has no parent to follow and quits.
#include <QApplication>
#include <QCursor>

#include "HelperProjects/Shadowpin/AppDelegate.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/DistributedObjects/DOChannel.h"

namespace {

class CursorPointer final : public ShadowpinPointerSource {
public:
    QPointF position() const override { return QCursor::pos(); }
};

}  // namespace

int main(int argc, char** argv) {
    auto channel = ns::DOChannel::inherited();
    if (!channel) return 2;
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    ns::Application::sharedApplication().bindToEventLoop();
    AppDelegate delegate(std::move(channel), std::make_unique<CursorPointer>());
    delegate.setQuitHandler([](int status) { QCoreApplication::exit(status); });
    delegate.applicationDidFinishLaunching();
    if (delegate.hasQuit()) return 0;
    return app.exec();
}
