#pragma once
// Title search over a loaded list: built once (titles lower-cased into one buffer), then
// queried on every keystroke. A query matches the titles that contain it, case ignored, at
// any position; an empty query matches nothing. Results keep the list's order.
// Queries are const and may run on several threads at once.
#include <QList>
#include <QString>
#include <QStringList>

#include "models/text.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavlo {

class TitleIndex {
public:
    TitleIndex() = default;
    explicit TitleIndex(const QStringList& titles);

    // Indexes the `title` of every record of a list.
    template <class Record>
    static TitleIndex of(const QList<std::shared_ptr<Record>>& records)
    {
        TitleIndex index;
        index.reserve(records.size());
        for (const auto& r : records) index.add(r->title);
        index.finish();
        return index;
    }

    qsizetype size() const { return qsizetype(starts_.empty() ? 0 : starts_.size() - 1); }

    // Positions of the matching titles, ascending.
    std::vector<std::uint32_t> find(QStringView query) const;
    void find(QStringView query, std::vector<std::uint32_t>& positions) const;

    // The records of `records` (the list the index was built from) whose titles match.
    template <class Record>
    QList<std::shared_ptr<Record>> filter(const QList<std::shared_ptr<Record>>& records, QStringView query) const
    {
        QList<std::shared_ptr<Record>> out;
        for (auto position : find(query))
            if (qsizetype(position) < records.size()) out.push_back(records[position]);
        return out;
    }

    std::size_t memoryBytes() const { return text_.capacity() + starts_.capacity() * sizeof(std::uint32_t); }

private:
    void reserve(qsizetype count);
    void add(const QString& title);
    void add(const Text& title) { add(title.utf8()); }
    void add(std::string_view utf8Title);
    void finish();

    std::string text_;                   // every lower-cased title in UTF-8, back to back
    std::vector<std::uint32_t> starts_;  // where each title starts, then the end of the text
};

}  // namespace tavlo
