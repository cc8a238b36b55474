/*
 * Exercises a signal whose slots are member functions bound to an object and tied to a connection
 * scope which that object owns. A connection ends through Remove, through the scope's
 * disconnectAll or destruction, or with the signal itself, and the tests take each of these ways.
 * Most of them log calls into a vector and compare order and count. The last one emits and
 * reconnects from several threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <vexa/core/VexaSignal.h>

#include "support/Wait.h"

using vexa::VexaConnectionScope;
using Signal = vexa::VexaSignal<void(int)>;

namespace {
// Appends "<id>:<value>" style records to a shared log.
struct Subscriber {
    Subscriber(int id, std::vector<int>& calls) : id(id), calls(&calls) {}
    // Packs both numbers into one int, so id 2 with value 7 logs 207. This stays unambiguous for
    // values from 0 to 99.
    void onValue(int v) { calls->push_back(id * 100 + v); }
    // The delegate is bound to this object's address, so a connected subscriber must not move.
    // That is why the tests that keep several hold them through unique_ptr.
    void connect(Signal& s) { s.Connect(Signal::Delegate::fromMember<&Subscriber::onValue>(this), scope); }
    int id;
    std::vector<int>* calls;
    // Declared last and so destroyed first: the connections end while the other members still
    // exist.
    VexaConnectionScope scope;
};

struct Counter {
    void onValue(int v) { sum.fetch_add(v, std::memory_order_relaxed); }
    // Weighted by 1000 so that the sum tells the two members apart: a value of 2 through both
    // gives 2 + 2000.
    void other(int v) { sum.fetch_add(1000 * v, std::memory_order_relaxed); }
    std::atomic<long> sum{0};
    VexaConnectionScope scope;
};
}  // namespace

TEST(VexaSignal, SlotsRunInConnectionOrderAndDestroyedSubscribersAreDropped) {
    Signal signal;
    std::vector<int> calls;
    signal.Emit(1);  // no slots: nothing happens
    auto a = std::make_unique<Subscriber>(1, calls);
    auto b = std::make_unique<Subscriber>(2, calls);
    a->connect(signal);
    b->connect(signal);
    signal.Emit(7);
    EXPECT_EQ(calls, (std::vector<int>{107, 207}));

    b.reset();
    EXPECT_EQ(signal.slotCount(), 2u);  // dropped at the next emission, not before
    calls.clear();
    signal.Emit(3);
    EXPECT_EQ(calls, (std::vector<int>{103}));
    EXPECT_EQ(signal.slotCount(), 1u);
    signal.Emit(4);
    EXPECT_EQ(signal.slotCount(), 1u);
}

TEST(VexaSignal, RemoveEndsOnlyThatScopesConnections) {
    Signal first, second;
    std::vector<int> calls;
    Subscriber a(1, calls), b(2, calls);
    a.connect(first);
    a.connect(second);
    b.connect(first);
    // The scope of a also holds a connection to the second signal, which has to survive this call.
    first.Remove(a.scope);
    first.Emit(5);
    second.Emit(6);
    // 205 is b on the first signal and 106 is a on the second; a 105 would mean that the removal
    // had no effect.
    EXPECT_EQ(calls, (std::vector<int>{205, 106}));
    EXPECT_EQ(a.scope.connectionCount(), 1u);
}

TEST(VexaSignal, EitherSideMayGoFirst) {
    std::vector<int> calls;
    // Lives outside the inner block, so the signal is destroyed first while the scope is still
    // connected to it.
    Subscriber survivor(1, calls);
    {
        Signal signal;
        survivor.connect(signal);
        EXPECT_FALSE(survivor.scope.empty());
    }
    EXPECT_TRUE(survivor.scope.empty());  // the signal's end disconnected it; destroying the scope later is harmless
}

TEST(VexaSignal, ManyConnectionsKeepEachScopeExact) {
    Signal signal;
    std::vector<int> calls;
    std::vector<std::unique_ptr<Subscriber>> subs;
    for (int i = 0; i < 50; ++i) {
        subs.push_back(std::make_unique<Subscriber>(i, calls));
        subs.back()->connect(signal);
    }
    // Drops one slot from the middle and then the very first, so the remaining connections must
    // stay matched to their own scopes.
    subs[17].reset();
    subs[0].reset();
    signal.Emit(1);
    ASSERT_EQ(calls.size(), 48u);
    // The two destroyed subscribers would have logged 1701 and 1.
    for (int v : calls) EXPECT_TRUE(v != 17 * 100 + 1 && v != 1) << v;
    EXPECT_EQ(signal.slotCount(), 48u);
}

TEST(VexaSignal, DelegatesOfOneClassKeepTheirOwnMember) {
    Signal signal;
    Counter c;
    signal.Connect(Signal::Delegate::fromMember<&Counter::onValue>(&c), c.scope);
    signal.Connect(Signal::Delegate::fromMember<&Counter::other>(&c), c.scope);
    signal.Emit(2);
    EXPECT_EQ(c.sum.load(), 2002);
}

TEST(VexaSignal, SlotMayEndItsOwnConnection) {
    struct SelfRemover {
        // Calls back into the signal while Emit is still running, so Remove must not wait for the
        // very call it is made from. The second Emit then finds nothing to call.
        void onValue(int) { ++count; signal->Remove(scope); }
        Signal* signal = nullptr;
        int count = 0;
        VexaConnectionScope scope;
    };
    Signal signal;
    SelfRemover r;
    r.signal = &signal;
    signal.Connect(Signal::Delegate::fromMember<&SelfRemover::onValue>(&r), r.scope);
    signal.Emit(1);
    signal.Emit(1);
    EXPECT_EQ(r.count, 1);
}

// Emitters run while other threads keep connecting and destroying subscribers; a subscriber
// that has ended its connections must never be called again.
TEST(VexaSignal, EmitWhileOthersConnectAndDisconnect) {
    struct Guarded {
        void onValue(int v) {
            // Inside a slot, ASSERT_TRUE only records the failure and leaves this function; the
            // emitting thread carries on.
            ASSERT_TRUE(alive.load()) << "slot called after its subscriber ended";
            sum.fetch_add(v);
        }
        std::atomic<bool> alive{true};
        std::atomic<long> sum{0};
        ~Guarded() {
            // Has to come before alive is cleared. The other way round, a call still in flight
            // would see false and fail without any fault in the signal. Leaving it to the scope's
            // own destructor would also be too late, as that runs after this body.
            scope.disconnectAll();  // returns only once no call is in flight
            alive = false;
        }
        VexaConnectionScope scope;
    };
    Signal signal;
    Counter steady;
    signal.Connect(Signal::Delegate::fromMember<&Counter::onValue>(&steady), steady.scope);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            // The body runs before the first look at stop, so every emitter emits at least once.
            do {
                signal.Emit(1);
            } while (!stop);
        });
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            // Churn only once emits are under way, however late the emitters get scheduled.
            vxtest::waitUntil([&] { return steady.sum.load() > 0; });
            for (int i = 0; i < 2000; ++i) {
                auto g = std::make_unique<Guarded>();
                signal.Connect(Signal::Delegate::fromMember<&Guarded::onValue>(g.get()), g->scope);
                // Odd rounds end the connection through the signal, even ones through the
                // destructor alone, so both ways race against the emitters.
                if (i % 2) signal.Remove(g->scope);
            }
        });
    // The churning threads are joined first, since the emitters loop until stop is set. Joining
    // those before setting it would never return.
    for (int t = 3; t < 6; ++t) threads[t].join();
    stop = true;
    for (int t = 0; t < 3; ++t) threads[t].join();
    EXPECT_GT(steady.sum.load(), 0);
    // One more emission sweeps out slots whose subscribers are gone, and its value of 0 leaves the
    // sum alone. Only the steady counter remains.
    signal.Emit(0);
    EXPECT_EQ(signal.slotCount(), 1u);
}
