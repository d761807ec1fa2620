#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "ui/lists/channel_list_model.h"
#include "core/let_go.h"
#include "ui/lists/indexed_rows.h"

namespace {

ChannelList channels(const QStringList& ids)
{
    ChannelList list;
    for (const QString& id : ids) {
        auto c = std::make_shared<ChannelModel>();
        c->id = id;
        c->title = "Channel " + id;
        list << c;
    }
    return list;
}

QStringList shownIds(const ChannelListModel& model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << model.data(model.index(row), ChannelListModel::IdRole).toString();
    return ids;
}

// A new row set changes the rows both sets have in place and adds or takes away the rest
// at the end (a view keeps its delegates); from or to nothing it is a reset. The model
// stays consistent for a view through every step (the tester checks each signal).
TEST(RowSetModel, NewRowSetsChangeInPlaceAndGrowOrShrinkAtTheEnd)
{
    ChannelListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy counts(&model, &ChannelListModel::countChanged);

    const struct {
        QStringList ids;
        int resets, inserted, removed, changed;  // signals this step sends
        int firstNew, lastNew;                   // rows added or taken away (-1: none)
    } steps[] = {
        {{"a", "b", "c"}, 1, 0, 0, 0, -1, -1},          // from nothing: reset
        {{"d", "e", "f", "g", "h"}, 0, 1, 0, 1, 3, 4},  // more: rows 3-4 added
        {{"i", "j"}, 0, 0, 1, 1, 2, 4},                 // fewer: rows 2-4 taken away
        {{"k", "l"}, 0, 0, 0, 1, -1, -1},               // as many: changed in place
        {{}, 1, 0, 0, 0, -1, -1},                       // to nothing: reset
    };
    for (const auto& step : steps) {
        resets.clear(), inserted.clear(), removed.clear(), changed.clear(), counts.clear();
        const int before = model.count();
        QVector<int> order;
        for (int i = 0; i < step.ids.size(); ++i) order << i;
        model.setRows(channels(step.ids), order);

        SCOPED_TRACE(step.ids.join(',').toStdString());
        EXPECT_EQ(shownIds(model), step.ids);
        EXPECT_EQ(resets.size(), step.resets);
        EXPECT_EQ(inserted.size(), step.inserted);
        EXPECT_EQ(removed.size(), step.removed);
        ASSERT_EQ(changed.size(), step.changed);
        EXPECT_EQ(counts.size(), before == model.count() ? 0 : 1);
        if (step.changed == 1) {
            EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
            EXPECT_EQ(changed[0][1].toModelIndex().row(), std::min<int>(before, model.count()) - 1);
        }
        const QSignalSpy& ends = step.inserted ? inserted : removed;
        if (step.firstNew >= 0) {
            EXPECT_EQ(ends[0][1].toInt(), step.firstNew);
            EXPECT_EQ(ends[0][2].toInt(), step.lastNew);
        }
        // The row numbers follow the new set.
        if (model.count() > 0) {
            EXPECT_EQ(model.data(model.index(model.count() - 1), ChannelListModel::NumberRole).toInt(), model.count());
        }
    }
}

}  // namespace

// A list the rows held last ends once replaced (a large one on a worker), and its records
// with it; a list still held elsewhere keeps every record.
TEST(IndexedRowsDrop, ALargeListHeldLastEndsOnAWorkerAndASharedOneStaysWhole)
{
    const qsizetype size = tavlo::kLetGoInBackgroundFrom;
    struct Case {
        const char* what;
        qsizetype size;
        bool heldElsewhere;
    };
    const Case cases[] = {
        {"large, held last", size, false},
        {"large, held elsewhere too", size, true},
        {"small, held last", 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChannelList list;
        for (qsizetype i = 0; i < c.size; ++i) list << std::make_shared<ChannelModel>();
        const std::weak_ptr<ChannelModel> first = list.first();
        std::optional<ChannelList> elsewhere;
        if (c.heldElsewhere) elsewhere = list;

        IndexedRows<ChannelModel> rows;
        rows.assign(std::move(list), {0});
        ChannelList marked = rows.source();
        marked[0] = std::make_shared<ChannelModel>(*marked.at(0));  // a mark: a changed copy
        ASSERT_TRUE(rows.replaceSource(std::move(marked)));
        QThreadPool::globalInstance()->waitForDone();
        EXPECT_EQ(first.expired(), !c.heldElsewhere);
        if (elsewhere) {
            EXPECT_EQ(elsewhere->size(), c.size);
            EXPECT_FALSE(first.expired());
        }
        EXPECT_EQ(rows.source().size(), c.size);
    }
}

namespace {

// Tells which thread ended the last one of its kind.
struct EndProbe {
    static inline std::atomic<QThread*> endedOn{nullptr};
    ~EndProbe() { endedOn = QThread::currentThread(); }
};

}  // namespace

// A callback's copy of the list it worked on, when it is the list's last holder by the time
// the callback returns, ends on a worker if large, on whichever way out the callback takes.
TEST(LetGoOnExit, ALargeListHeldLastEndsOnAWorkerWhicheverWayTheScopeEnds)
{
    struct Case {
        const char* what;
        qsizetype size;
        bool earlyReturn;
        bool onWorker;
    } cases[] = {
        {"large, to the end", tavlo::kLetGoInBackgroundFrom, false, true},
        {"large, an early return", tavlo::kLetGoInBackgroundFrom, true, true},
        {"small", 10, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QList<std::shared_ptr<EndProbe>> list;
        for (qsizetype i = 0; i < c.size; ++i) list << std::make_shared<EndProbe>();
        EndProbe::endedOn = nullptr;
        auto callback = [list, early = c.earlyReturn]() mutable {
            const tavlo::LetGoOnExit letGo(list);
            if (early) return 0;
            return int(list.size());
        };
        list.clear();  // the callback's copy is the last
        callback();
        QThreadPool::globalInstance()->waitForDone();
        ASSERT_NE(EndProbe::endedOn.load(), nullptr);
        EXPECT_EQ(EndProbe::endedOn.load() != QThread::currentThread(), c.onWorker);
    }
}
