// The kept guide: programmes per channel key, their texts in a pool, and the answer for one
// channel shaped as the live screens take it.
#include "catalog/xmltv_guide.h"

#include <algorithm>
#include <cstring>

#include "catalog/xmltv_text.h"

namespace tavlo::xmltv {

class Guide::TextPool {
public:
    std::string_view add(std::string_view s)
    {
        if (s.empty()) return {};
        if (s.size() > kBlock / 8) {
            blocks_.emplace_back(new char[s.size()]);
            std::memcpy(blocks_.back().get(), s.data(), s.size());
            return std::string_view(blocks_.back().get(), s.size());
        }
        if (left_ < s.size()) {
            blocks_.emplace_back(new char[kBlock]);
            next_ = blocks_.back().get();
            left_ = kBlock;
        }
        std::memcpy(next_, s.data(), s.size());
        const std::string_view out(next_, s.size());
        next_ += s.size();
        left_ -= s.size();
        return out;
    }

private:
    static constexpr std::size_t kBlock = std::size_t(1) << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
};

Guide::Guide() : pool_(std::make_unique<TextPool>()) {}
Guide::~Guide() = default;
Guide::Guide(Guide&&) noexcept = default;
Guide& Guide::operator=(Guide&&) noexcept = default;

std::string_view Guide::keepText(std::string_view utf8)
{
    return pool_->add(utf8);
}

std::vector<Guide::Programme>& Guide::programmesOf(const std::string& key)
{
    return channels_[key].programmes;
}

const Guide::Channel* Guide::find(std::string_view foldedKey) const
{
    if (foldedKey.empty()) return nullptr;
    const auto it = channels_.find(std::string(foldedKey));
    return it == channels_.end() ? nullptr : &it->second;
}

const Guide::Channel* Guide::find(const ChannelModel& channel) const
{
    if (const Channel* byId = find(foldKey(channel.epgId.utf8()))) return byId;
    if (const Channel* byName = find(foldKey(channel.title.utf8()))) return byName;
    if (channel.m3uExtras && !channel.m3uExtras->displayName.isEmpty())
        return find(foldKey(channel.m3uExtras->displayName));
    return nullptr;
}

std::size_t Guide::programmeCount() const
{
    std::size_t n = 0;
    for (const auto& [key, channel] : channels_) n += channel.programmes.size();
    return n;
}

std::size_t Guide::finish()
{
    std::size_t noStop = 0;
    qint64 nextId = 0;
    for (auto it = channels_.begin(); it != channels_.end();) {
        auto& list = it->second.programmes;
        std::stable_sort(list.begin(), list.end(),
                         [](const Programme& a, const Programme& b) { return a.start < b.start; });
        list.erase(std::unique(list.begin(), list.end(),
                               [](const Programme& a, const Programme& b) { return a.start == b.start; }),
                   list.end());
        std::size_t out = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            Programme p = list[i];
            if (p.stop == kNoStop) {
                if (i + 1 == list.size()) {
                    ++noStop;
                    continue;
                }
                p.stop = list[i + 1].start;
            }
            if (p.stop < p.start || !window.overlaps(p.start, p.stop)) continue;
            list[out++] = p;
        }
        list.resize(out);
        list.shrink_to_fit();
        if (list.empty()) {
            it = channels_.erase(it);
            continue;
        }
        it->second.firstId = nextId;
        nextId += qint64(list.size());
        ++it;
    }
    return noStop;
}

ChannelPrograms programsOf(const Guide& guide, const ChannelModel& channel, qint64 nowSecs)
{
    ChannelPrograms out;
    const Guide::Channel* found = guide.find(channel);
    if (!found) return out;
    ProgramList list;
    list.reserve(qsizetype(found->programmes.size()));
    qint64 id = found->firstId;
    const tavlo::M3UEntryExtras* extras = channel.m3uExtras.get();
    const qint64 shift = extras ? extras->tvgShiftSecs : 0;
    const bool archive = extras && !extras->catchup.mode.isEmpty();
    const qint64 archiveFrom = archive && extras->catchup.days > 0 ? nowSecs - qint64(extras->catchup.days) * kDaySecs
                                                                   : std::numeric_limits<qint64>::min();
    for (auto p : found->programmes) {
        p.start += shift;
        p.stop += shift;
        auto m = std::make_shared<ProgramModel>();
        m->id = QString::number(id++);
        m->title = QString::fromLatin1(QByteArray::fromRawData(p.title.data(), qsizetype(p.title.size())).toBase64());
        m->description = QString::fromLatin1(
            QByteArray::fromRawData(p.description.data(), qsizetype(p.description.size())).toBase64());
        m->startTimestamp = QString::number(p.start);
        m->stopTimestamp = QString::number(p.stop);
        // An M3U archive holds what has begun, as far back as the playlist says.
        m->hasArchive = archive && p.start <= nowSecs && p.start >= archiveFrom;
        if (!out.currentProgram && p.start <= nowSecs && nowSecs < p.stop) out.currentProgram = m;
        list.push_back(std::move(m));
    }
    out.programs = std::move(list);
    return out;
}

}  // namespace tavlo::xmltv
