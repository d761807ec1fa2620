#pragma once
// Small event-driven state container. add(event) starts the event's handler at once;
// handlers are coroutines and interleave at their waits. emitState replaces the state
// only when it differs by the state's own operator== (fields left out of equality do
// not count, which is why handlers emit a transitional status first) and then signals
// stateChanged, which view-models and tests follow.
#include <QObject>
#include <QPointer>
#include <QCoroTask>
#include <utility>

class BlocBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Handlers started and not yet finished.
    int runningHandlers() const { return running_; }

signals:
    void stateChanged();
    void handlersIdle();

protected:
    // A handler's waits can outlast the bloc: a save answered, a worker's result or a pause
    // that ends after the screen owning the bloc is gone. Such a handler takes a guard
    // before the wait and, when the guard is empty after it, returns touching nothing of the
    // bloc.
    QPointer<BlocBase> lifeGuard() { return QPointer<BlocBase>(this); }

    int running_ = 0;
};

template <class State, class Event>
class Bloc : public BlocBase {
public:
    explicit Bloc(State initial, QObject* parent = nullptr) : BlocBase(parent), state_(std::move(initial)) {}

    const State& state() const { return state_; }

    void add(Event event)
    {
        ++running_;
        // The task runs on by itself once started; dropping it does not stop it.
        run(std::move(event));
    }

protected:
    virtual QCoro::Task<void> onEvent(Event event) = 0;

    void emitState(State next)
    {
        if (next == state_) return;
        state_ = std::move(next);
        emit stateChanged();
    }

    // Replaces the state even when it compares equal (fields outside equality).
    void setStateSilently(State next) { state_ = std::move(next); }

private:
    QCoro::Task<void> run(Event event)
    {
        const QPointer<BlocBase> alive = lifeGuard();
        co_await onEvent(std::move(event));
        if (alive && --running_ == 0) emit handlersIdle();
    }

    State state_;
};
