// The channels a guide is read for, by folded key.
#include "catalog/xmltv_guide.h"

#include <QString>

#include <algorithm>

#include "catalog/xmltv_text.h"

namespace tavlo::xmltv {

namespace {

bool isAscii(std::string_view s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

std::string foldKey(std::string_view utf8)
{
    // Blanks are dropped everywhere, not only at the ends, so "BBC One" and "bbcone" fold to the
    // same key.
    const std::string_view t = trimmed(utf8);
    if (isAscii(t)) {
        std::string out;
        out.reserve(t.size());
        for (char c : t) {
            if (isBlank(c)) continue;
            out.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
        }
        return out;
    }
    // Non-ASCII text goes through Unicode case folding, which also removes every space character,
    // not only ASCII blanks.
    return foldKey(QString::fromUtf8(t.data(), qsizetype(t.size())));
}

std::string foldKey(const QString& text)
{
    QString folded = text.toCaseFolded();
    folded.removeIf([](QChar c) { return c.isSpace(); });
    return folded.toUtf8().toStdString();
}

ChannelKeys ChannelKeys::ofChannels(const ChannelList& channels)
{
    ChannelKeys keys;
    for (const auto& c : channels) {
        if (!c) continue;
        const QByteArray id = c->epgId.toUtf8();
        const QByteArray name = c->title.toUtf8();
        keys.addChannel(std::string_view(id.constData(), std::size_t(id.size())),
                        std::string_view(name.constData(), std::size_t(name.size())));
        if (c->m3uExtras && !c->m3uExtras->displayName.isEmpty()) {
            // The name after the comma, when the entry's tvg-name says something else.
            const QByteArray shown = c->m3uExtras->displayName.toUtf8();
            // Passed with an empty id, which folds to nothing, so this entry carries only a name
            // key.
            keys.addChannel({}, std::string_view(shown.constData(), std::size_t(shown.size())));
        }
    }
    return keys;
}

ChannelKeys ChannelKeys::all()
{
    ChannelKeys keys;
    keys.all_ = true;
    return keys;
}

void ChannelKeys::addChannel(std::string_view epgId, std::string_view name)
{
    auto keyOf = [this](std::string_view text) {
        std::string folded = foldKey(text);
        // Text that folds to the empty string gets no key (-1).
        return folded.empty() ? -1 : addKey(std::move(folded));
    };
    const int id = keyOf(epgId);
    const int byName = keyOf(name);
    // A channel with neither key is not recorded; one with only one key keeps -1 for the other.
    if (id >= 0 || byName >= 0) channels_.emplace_back(id, byName);
}

int ChannelKeys::addKey(std::string folded)
{
    // A folded text already present returns its existing index, so keys_ holds each key once and
    // indexes run densely from 0.
    const auto it = index_.find(folded);
    if (it != index_.end()) return it->second;
    const int index = int(keys_.size());
    keys_.push_back(folded);
    index_.emplace(std::move(folded), index);
    return index;
}

int ChannelKeys::indexOf(std::string_view folded) const
{
    const auto it = index_.find(std::string(folded));
    // A key never added answers -1.
    return it == index_.end() ? -1 : it->second;
}

std::uint64_t ChannelKeys::fingerprint() const
{
    // A sum of per-key hashes does not depend on the order.
    std::uint64_t sum = all_ ? 0x9e3779b97f4a7c15ull : 0;
    // Because addKey stores each key once, adding the same channel twice leaves the fingerprint
    // unchanged.
    for (const auto& k : keys_) {
        std::uint64_t h = 1469598103934665603ull;  // FNV-1a
        for (char c : k) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        sum += h ^ (h >> 29);
    }
    return sum;
}

}  // namespace tavlo::xmltv
