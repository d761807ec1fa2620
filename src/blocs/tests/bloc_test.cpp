#include "blocs/bloc.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QSignalSpy>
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

}  // namespace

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
