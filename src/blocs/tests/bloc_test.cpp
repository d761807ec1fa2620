#include "blocs/bloc.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct CounterState {
    int status = 0;  // compared
    int note = 0;    // not compared
    bool operator==(const CounterState& o) const { return status == o.status; }
};

struct Step {
    int status;
    int note;
    int waitMs;
};

class CounterBloc : public Bloc<CounterState, Step> {
public:
    CounterBloc() : Bloc(CounterState{}) {}
    std::vector<int> order;

protected:
    QCoro::Task<void> onEvent(Step e) override
    {
        if (e.waitMs > 0) {
            QTimer t;
            t.setSingleShot(true);
            t.start(e.waitMs);
            co_await t;
        }
        order.push_back(e.status);
        emitState(CounterState{e.status, e.note});
    }
};

// A handler whose wait outlasts the bloc (a save answered after its screen closed).
class GuardedBloc : public Bloc<CounterState, Step> {
public:
    explicit GuardedBloc(std::shared_ptr<std::vector<QString>> trace) : Bloc(CounterState{}), trace_(std::move(trace))
    {}

protected:
    QCoro::Task<void> onEvent(Step e) override
    {
        const QPointer<BlocBase> alive = lifeGuard();
        QTimer t;
        t.setSingleShot(true);
        t.start(e.waitMs);
        co_await t;
        if (!alive) {
            trace_->push_back(QStringLiteral("gone"));
            co_return;
        }
        trace_->push_back(QStringLiteral("applied"));
        emitState(CounterState{e.status, e.note});
    }

private:
    std::shared_ptr<std::vector<QString>> trace_;
};

}  // namespace

TEST(Bloc, AHandlerThatWakesAfterItsBlocIsGoneTouchesNothing)
{
    auto trace = std::make_shared<std::vector<QString>>();
    auto* bloc = new GuardedBloc(trace);
    bloc->add({1, 0, 30});
    bloc->add({2, 0, 0});
    QTest::qWait(5);  // the second one ends while the first still waits
    EXPECT_EQ(*trace, (std::vector<QString>{"applied"}));
    delete bloc;
    QTest::qWait(80);  // the first wakes: its bloc, and the count of running handlers, are gone
    EXPECT_EQ(*trace, (std::vector<QString>{"applied", "gone"}));
}

TEST(Bloc, EqualStatesAreNotEmittedAndHandlersInterleave)
{
    CounterBloc bloc;
    QSignalSpy changed(&bloc, &BlocBase::stateChanged);
    QSignalSpy idle(&bloc, &BlocBase::handlersIdle);

    bloc.add({0, 5, 0});  // equal to the start state: nothing happens
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(bloc.state().note, 0) << "an equal state is not taken";

    bloc.add({1, 0, 40});  // waits
    bloc.add({2, 0, 0});   // runs to its end while the first waits
    EXPECT_EQ(bloc.state().status, 2);
    ASSERT_TRUE(idle.wait(2000));
    EXPECT_EQ(bloc.order, (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(bloc.state().status, 1);
    EXPECT_EQ(changed.count(), 2);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
