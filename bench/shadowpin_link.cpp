// The second cursor keeping up with the pointer: from a "setOffset:" sent on the link's channel
// until the helper's window has moved, over a real packet socket pair with the channel's reader
// thread and the main run loop between them, as in the running helper.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <string>
#include <sys/socket.h>

#include "HelperProjects/Shadowpin/AppDelegate.h"
#include "Platform/DistributedObjects/DOChannel.h"
#include "Platform/Foundation/RunLoop.h"

namespace {

class StillPointer final : public ShadowpinPointerSource {
public:
    QPointF position() const override { return QPointF(400, 300); }
};

void BM_ShadowpinSetOffsetUntilTheWindowMoves(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "vx_bench_shadowpin_link";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    setenv("VX_DO_FD", std::to_string(pair[0]).c_str(), 1);
    auto helperEnd = ns::DOChannel::inherited();
    unsetenv("VX_DO_FD");
    ns::DOChannel link(pair[1]);
    AppDelegate delegate(std::move(helperEnd), std::make_unique<StillPointer>());
    delegate.applicationDidFinishLaunching();
    (void)link.receive();  // the announcement
    link.send({"setParentPid:", {std::to_string(getpid())}});
    link.send({"setHidden:", {"0"}});
    while (!delegate.window()->isVisible() || delegate.window()->pos() != QPoint(390, 290)) {
        ns::RunLoop::main().runOnce();
        QCoreApplication::processEvents();
    }
    int step = 0;
    for (auto _ : state) {
        ++step;
        const QPoint before = delegate.window()->pos();
        // A new offset each time, so every one moves the window.
        link.send({"setOffset:", {std::to_string(step % 1000 + 1), std::to_string(step / 1000)}});
        // The window's position settles through Qt's events, as on screen.
        while (delegate.window()->pos() == before) {
            ns::RunLoop::main().runOnce();
            QCoreApplication::processEvents();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShadowpinSetOffsetUntilTheWindowMoves)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
