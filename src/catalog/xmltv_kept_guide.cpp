// The kept guide: programmes per channel key, their texts in a pool, and the answer for one
// channel shaped as the live screens take it.
#include "catalog/xmltv_guide.h"

#include <algorithm>
#include <cstring>

#include "catalog/xmltv_text.h"

namespace tavlo::xmltv {

// The guide's texts, each kept once: a title repeats on every airing of a show, and the
// description of a repeat or of a show without episode texts repeats with it. A text is
// stored once behind its four-byte length, in 1 MiB blocks (a long one in a block of its
// own), and found again through an open addressing table of those places, at most 70 % full.
class Guide::TextPool {
public:
    // The kept text equal to `s`, stored now when new and `mayStore`; empty when not kept.
    Text add(std::string_view s, bool mayStore = true)
    {
        if (s.empty()) return Text();
        if ((count_ + 1) * 10 > slots_.size() * 7) grow();
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hashOf(s) & mask;; i = (i + 1) & mask) {
            if (!slots_[i]) {
                if (!mayStore) return Text();
                slots_[i] = store(s);
                ++count_;
                return Text(slots_[i]);
            }
            if (Text(slots_[i]).view() == s) return Text(slots_[i]);
        }
    }
    // The bytes taken by the texts (whole blocks, the long texts, the table).
    std::size_t bytes() const { return blocks_.size() * kBlock + ownBytes_ + slots_.size() * sizeof(const char*); }

private:
    static constexpr std::size_t kBlock = std::size_t(1) << 20;

    static std::size_t hashOf(std::string_view s) { return std::hash<std::string_view>{}(s); }

    const char* store(std::string_view s)
    {
        const std::uint32_t size = std::uint32_t(std::min<std::size_t>(s.size(), UINT32_MAX));
        const std::size_t bytes = sizeof size + size;
        char* at = nullptr;
        if (bytes > kBlock / 8) {
            own_.emplace_back(new char[bytes]);
            ownBytes_ += bytes;
            at = own_.back().get();
        } else {
            if (left_ < bytes) {
                blocks_.emplace_back(new char[kBlock]);
                next_ = blocks_.back().get();
                left_ = kBlock;
            }
            at = next_;
            next_ += bytes;
            left_ -= bytes;
        }
        std::memcpy(at, &size, sizeof size);
        std::memcpy(at + sizeof size, s.data(), size);
        return at;
    }

    void grow()
    {
        std::vector<const char*> old(std::max<std::size_t>(64, slots_.size() * 2), nullptr);
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const char* slot : old) {
            if (!slot) continue;
            std::size_t i = hashOf(Text(slot).view()) & mask;
            while (slots_[i]) i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }

    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<std::unique_ptr<char[]>> own_;  // the long texts, a block each
    std::vector<const char*> slots_;
    std::size_t count_ = 0;
    std::size_t ownBytes_ = 0;
    char* next_ = nullptr;
    std::size_t left_ = 0;
};

Guide::Guide() : pool_(std::make_unique<TextPool>()) {}
Guide::~Guide() = default;
Guide::Guide(Guide&&) noexcept = default;
Guide& Guide::operator=(Guide&&) noexcept = default;

Guide::Text Guide::keepText(std::string_view utf8)
{
    return pool_->add(utf8);
}

Guide::Text Guide::keepDescription(std::string_view utf8)
{
    const Text kept = pool_->add(utf8, pool_->bytes() < descriptionBudget);
    if (kept.size() == 0 && !utf8.empty()) ++descriptionsDropped_;
    return kept;
}

std::size_t Guide::textBytes() const
{
    return pool_->bytes();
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
