#pragma once
// A list that most records of a catalogue never have, such as the seasons and episodes of
// a series read from an M3U playlist: one pointer in the record, nothing allocated until
// something is put in. Reads like the QList it holds (empty when there is none).
#include <QList>

#include <memory>
#include <utility>

namespace tavlo {

template <class T>
class RareList {
public:
    using List = QList<T>;

    RareList() = default;
    // A copy shares the list's items as a QList copy does.
    RareList(const RareList& other) : list_(other.list_ ? std::make_unique<List>(*other.list_) : nullptr) {}
    RareList(RareList&&) noexcept = default;
    RareList& operator=(const RareList& other)
    {
        if (this != &other) list_ = other.list_ ? std::make_unique<List>(*other.list_) : nullptr;
        return *this;
    }
    RareList& operator=(RareList&&) noexcept = default;
    RareList& operator=(List list)
    {
        if (list.isEmpty())
            list_.reset();
        else
            list_ = std::make_unique<List>(std::move(list));
        return *this;
    }

    const List& list() const { return list_ ? *list_ : empty(); }
    operator const List&() const { return list(); }

    qsizetype size() const { return list().size(); }
    bool isEmpty() const { return list().isEmpty(); }
    const T& operator[](qsizetype i) const { return list().at(i); }
    const T& first() const { return list().first(); }
    const T& last() const { return list().last(); }
    List mid(qsizetype pos, qsizetype length = -1) const { return list().mid(pos, length); }
    typename List::const_iterator begin() const { return list().cbegin(); }
    typename List::const_iterator end() const { return list().cend(); }

    void append(const List& more)
    {
        if (more.isEmpty()) return;
        if (!list_) list_ = std::make_unique<List>();
        list_->append(more);
    }
    void clear() { list_.reset(); }

private:
    static const List& empty()
    {
        static const List none;
        return none;
    }

    std::unique_ptr<List> list_;
};

static_assert(sizeof(RareList<int>) == sizeof(void*));

}  // namespace tavlo
