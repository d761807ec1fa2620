#pragma once
// Shared by the content and episode state tests: a temporary data folder with both boxes
// open, waiting for a state container's handlers, and recording the states it emits.
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

#include "blocs/bloc.h"
#include "box_store/box_store.h"
#include "core/globals.h"
#include "repositories/storage_repository.h"

class TempStorage : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetGlobals();
        localDataPath = dir.path();
        ASSERT_TRUE(QCoro::waitFor(storage.initCoreStorage()));
        // Any request these tests make by mistake goes nowhere.
        PlaylistAccount account;
        account.playerApiUrl = QStringLiteral("http://127.0.0.1:9/player_api.php?username=u&password=p");
        session = QCoro::waitFor(storage.initDataStorage("1", account));
        ASSERT_TRUE(session);
    }
    void TearDown() override { boxstore::BoxStore::instance().closeAll(); }

    // Saved copies that are served without a request (the period started an hour ago).
    void saveFresh(const QString& key, const QString& json)
    {
        storage.saveCoreData("saved-content-update-date",
                             QDateTime::currentDateTime().addSecs(-3600).toString("yyyy-MM-dd HH"));
        session->saveString(key, json);
    }

    QTemporaryDir dir;
    StorageRepository storage;
    SessionPtr session;  // the playlist the tests' state containers work for
};

// Waits until every handler the container started has finished.
inline bool waitIdle(BlocBase& bloc, int timeoutMs = 5000)
{
    if (bloc.runningHandlers() == 0) return true;
    QSignalSpy idle(&bloc, &BlocBase::handlersIdle);
    return idle.wait(timeoutMs) || bloc.runningHandlers() == 0;
}

// Every state a container emits, in order.
template <class BlocType, class State>
class StateRecorder {
public:
    explicit StateRecorder(BlocType& bloc) : bloc_(bloc)
    {
        connection_ =
            QObject::connect(&bloc, &BlocBase::stateChanged, &bloc, [this] { states.push_back(bloc_.state()); });
    }
    ~StateRecorder() { QObject::disconnect(connection_); }
    StateRecorder(const StateRecorder&) = delete;
    StateRecorder& operator=(const StateRecorder&) = delete;
    template <class Status>
    std::vector<Status> statuses() const
    {
        std::vector<Status> out;
        for (const auto& s : states) out.push_back(s.status);
        return out;
    }
    void clear() { states.clear(); }

    std::vector<State> states;

private:
    BlocType& bloc_;
    QMetaObject::Connection connection_;
};

inline int runAllTests(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
