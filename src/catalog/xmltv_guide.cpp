// The streaming XMLTV reader: plain or gzip input, read as it arrives into the kept guide.
#include "catalog/xmltv_guide.h"

#include <simdjson.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "catalog/xmltv_text.h"

namespace tavlo::xmltv {

namespace {

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Appends raw document bytes, turning Latin-1 into UTF-8 when the document is Latin-1.
void appendRaw(std::string& out, const char* b, const char* e, bool latin1)
{
    if (!latin1) {
        out.append(b, std::size_t(e - b));
        return;
    }
    for (; b < e; ++b) appendUtf8(out, char32_t(static_cast<unsigned char>(*b)));
}

// Appends text with its character and entity references replaced: the five named ones and
// &#NN; / &#xNN;. Anything else that starts with "&" is kept as it stands.
void appendDecoded(std::string& out, const char* b, const char* e, bool latin1)
{
    while (b < e) {
        const char* amp = static_cast<const char*>(std::memchr(b, '&', std::size_t(e - b)));
        if (!amp) {
            appendRaw(out, b, e, latin1);
            return;
        }
        appendRaw(out, b, amp, latin1);
        const std::size_t room = std::min<std::size_t>(std::size_t(e - amp), 12);
        const char* semi = static_cast<const char*>(std::memchr(amp, ';', room));
        if (!semi) {
            out += '&';
            b = amp + 1;
            continue;
        }
        const std::string_view name(amp + 1, std::size_t(semi - amp - 1));
        bool known = true;
        if (name == "amp")
            out += '&';
        else if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() >= 2 && name[0] == '#') {
            char32_t cp = 0;
            const bool hex = name[1] == 'x' || name[1] == 'X';
            std::size_t i = hex ? 2 : 1;
            if (i >= name.size()) known = false;
            for (; known && i < name.size(); ++i) {
                const char c = name[i];
                int v;
                if (isDigit(c))
                    v = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    v = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    v = c - 'A' + 10;
                else {
                    known = false;
                    break;
                }
                cp = cp * (hex ? 16 : 10) + char32_t(v);
                if (cp > 0x10FFFF) cp = 0x110000;  // stays out of range
            }
            if (known) {
                if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
                appendUtf8(out, cp);
            }
        } else {
            known = false;
        }
        if (known) {
            b = semi + 1;
        } else {
            out += '&';
            b = amp + 1;
        }
    }
}

// Valid UTF-8, cut to at most `max` bytes on a character boundary, without surrounding blanks.
std::string cleanText(std::string text, std::size_t max)
{
    if (text.size() > max) {
        std::size_t cut = max;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    if (!simdjson::validate_utf8(text.data(), text.size()))
        text = QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8().toStdString();
    const std::string_view t = trimmed(text);
    if (t.size() != text.size()) text = std::string(t);
    return text;
}

// The first occurrence of `seq` (a short terminator such as "-->") in [from, end), or null:
// its last character is searched with memchr and the ones before it compared.
const char* findSeq(const char* from, const char* end, std::string_view seq)
{
    const std::size_t n = seq.size();
    if (from >= end || std::size_t(end - from) < n) return nullptr;
    const char last = seq[n - 1];
    const char* p = from + n - 1;
    while (p < end) {
        p = static_cast<const char*>(std::memchr(p, last, std::size_t(end - p)));
        if (!p) return nullptr;
        if (std::memcmp(p - (n - 1), seq.data(), n - 1) == 0) return p - (n - 1);
        ++p;
    }
    return nullptr;
}

// Calls f(name, rawValue) for every name="value" (or name='value') of a start tag's inside.
template <class F>
void forEachAttribute(const char* p, const char* e, F f)
{
    while (p < e) {
        while (p < e && isBlank(*p)) ++p;
        const char* nameStart = p;
        while (p < e && !isBlank(*p) && *p != '=') ++p;
        const std::string_view name(nameStart, std::size_t(p - nameStart));
        while (p < e && isBlank(*p)) ++p;
        if (p >= e || *p != '=') return;
        ++p;
        while (p < e && isBlank(*p)) ++p;
        if (p >= e || (*p != '"' && *p != '\'')) return;
        const char quote = *p++;
        const char* close = static_cast<const char*>(std::memchr(p, quote, std::size_t(e - p)));
        if (!close) return;
        f(name, std::string_view(p, std::size_t(close - p)));
        p = close + 1;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The streaming reader

class Reader::Impl {
public:
    Impl(ChannelKeys keys, Window window, Limits limits) : keys_(std::move(keys)), window_(window), limits_(limits)
    {
        guide_.window = window;
        guide_.keysFingerprint = keys_.fingerprint();
        guide_.descriptionBudget = limits_.descriptionBudget;
        matched_.assign(keys_.keys().size(), 0);
        kept_.resize(keys_.keys().size());
        beginDocument();
    }

    ~Impl() { endInflate(); }

    void beginDocument()
    {
        endInflate();
        state_ = State::head;
        head_.clear();
        gzip_ = false;
        zEnd_ = zMember_ = zTrailing_ = false;
        buf_.clear();
        pos_ = 0;
        resume_ = 0;
        resumeQuote_ = 0;
        started_ = rootSeen_ = rootClosed_ = latin1_ = skipping_ = false;
        depth_ = 0;
        inChannel_ = inProgramme_ = false;
        capture_ = Capture::none;
        error_.clear();
        guideIds_.clear();
        guideKeys_.clear();
        lastGuideId_.clear();
        lastGuide_ = -1;
        lastValid_ = false;
        source_.assign(keys_.keys().size(), -1);
        strong_.assign(keys_.keys().size(), 0);
        keptHere_.assign(keys_.keys().size(), 0);
    }

    bool feed(const char* data, std::size_t size)
    {
        summary_.bytesRead += qint64(size);
        if (state_ == State::failed) return false;
        if (state_ == State::head) {
            // Two bytes tell gzip (1f 8b) from anything else.
            while (size > 0 && head_.size() < 2) {
                head_ += *data++;
                --size;
            }
            if (head_.size() < 2) return true;
            gzip_ = static_cast<unsigned char>(head_[0]) == 0x1f && static_cast<unsigned char>(head_[1]) == 0x8b;
            state_ = State::body;
            if (gzip_) {
                zs_ = z_stream{};
                if (inflateInit2(&zs_, 32 + MAX_WBITS) != Z_OK)
                    return fail(QStringLiteral("cannot start decompressing"));
                zActive_ = true;
                out_.reset(new char[kInflateChunk]);
            }
            const std::string head = head_;
            if (!take(head.data(), head.size())) return false;
        }
        return take(data, size);
    }

    Outcome endDocument()
    {
        if (state_ == State::head && !head_.empty()) {
            state_ = State::body;
            const std::string head = head_;
            take(head.data(), head.size());
        }
        Outcome outcome;
        if (state_ == State::failed) {
            outcome = Outcome::failed;
        } else if (!rootSeen_) {
            fail(started_ || summary_.xmlBytes > 0 ? QStringLiteral("the guide ends before its first element")
                                                   : QStringLiteral("the guide is empty"));
            outcome = Outcome::failed;
        } else if (!rootClosed_) {
            error_ = QStringLiteral("the guide is cut off inside an element");
            outcome = Outcome::incomplete;
        } else if (gzip_ && !zEnd_) {
            error_ = QStringLiteral("the compressed guide is cut off");
            outcome = Outcome::incomplete;
        } else {
            outcome = Outcome::complete;
        }
        // A programme cut off with its document is not kept.
        inProgramme_ = false;
        endInflate();
        buf_ = std::string();
        state_ = State::ended;
        return outcome;
    }

    QString error() const { return error_; }

    const Summary& summary()
    {
        summary_.channelsMatched = matchedChannels();
        return summary_;
    }

    Guide takeGuide()
    {
        refreshNeeded();
        for (std::size_t k = 0; k < kept_.size(); ++k) {
            if (kept_[k].empty() || !needed_[k]) continue;
            auto& list = guide_.programmesOf(keys_.keys()[k]);
            list.insert(list.end(), kept_[k].begin(), kept_[k].end());
            kept_[k] = {};
        }
        summary_.programmesSkipped += qint64(guide_.finish());
        summary_.programmesKept = qint64(guide_.programmeCount());
        summary_.descriptionsDropped = qint64(guide_.descriptionsDropped());
        summary_.channelsMatched = matchedChannels();
        Guide out = std::move(guide_);
        guide_ = Guide();
        guide_.descriptionBudget = limits_.descriptionBudget;
        return out;
    }

private:
    enum class State { head, body, failed, ended };
    enum class Capture { none, title, desc, name };
    static constexpr std::size_t kInflateChunk = std::size_t(256) << 10;
    static constexpr std::size_t kMaxDisplayNames = 32;  // of one channel

    bool fail(QString why)
    {
        if (state_ != State::failed) error_ = std::move(why);
        state_ = State::failed;
        return false;
    }

    void endInflate()
    {
        if (zActive_) inflateEnd(&zs_);
        zActive_ = false;
    }

    qint64 matchedChannels() const
    {
        if (keys_.takesAll()) return std::count(matched_.begin(), matched_.end(), 1);
        qint64 n = 0;
        for (const auto& [id, name] : keys_.channels())
            if ((id >= 0 && matched_[std::size_t(id)]) || (name >= 0 && matched_[std::size_t(name)])) ++n;
        return n;
    }

    // Raw input of the current document: inflated first when it is gzip.
    bool take(const char* data, std::size_t size)
    {
        if (state_ != State::body) return state_ != State::failed;
        if (!gzip_) {
            xml(data, size);
            return state_ != State::failed;
        }
        zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        zs_.avail_in = uInt(size);
        // Read to the end of the stream even after the root element closed: a stream cut
        // short is told apart from a whole one by its end.
        while (state_ == State::body) {
            if (zEnd_) {
                // Another gzip member may follow; bytes after the end that are not one are
                // ignored.
                if (zs_.avail_in == 0 || zTrailing_) break;
                inflateReset(&zs_);
                zEnd_ = false;
                zMember_ = true;
            }
            if (zs_.avail_in == 0 && zs_.avail_out != 0) break;
            zs_.next_out = reinterpret_cast<Bytef*>(out_.get());
            zs_.avail_out = uInt(kInflateChunk);
            const int r = inflate(&zs_, Z_NO_FLUSH);
            const std::size_t produced = kInflateChunk - zs_.avail_out;
            if (produced) xml(out_.get(), produced);
            if (r == Z_STREAM_END) {
                zEnd_ = true;
                zs_.avail_out = 1;  // nothing is pending after the end
            } else if (r == Z_BUF_ERROR) {
                if (!produced) break;
            } else if (r != Z_OK) {
                if (zMember_ && zs_.total_out == 0) {
                    zEnd_ = zTrailing_ = true;  // not a member: trailing bytes
                    break;
                }
                return fail(QStringLiteral("the compressed guide is damaged"));
            }
        }
        return state_ != State::failed;
    }

    // Document bytes: added to what is left of the last piece and read as far as they go.
    void xml(const char* data, std::size_t size)
    {
        summary_.xmlBytes += qint64(size);
        if (rootClosed_ || state_ != State::body) return;
        if (pos_ == buf_.size()) {
            buf_.clear();
            pos_ = 0;
        } else if (pos_ > 0) {
            buf_.erase(0, pos_);
            pos_ = 0;
        }
        buf_.append(data, size);
        scan();
        if (state_ == State::body && buf_.size() - pos_ > limits_.maxTagBytes)
            fail(QStringLiteral("an element is longer than %1 bytes").arg(limits_.maxTagBytes));
    }

    // Reads every construct that is whole in buf_ from pos_ on.
    void scan()
    {
        const char* const base = buf_.data();
        const char* const end = base + buf_.size();
        const char* p = base + pos_;
        while (p < end && state_ == State::body && !rootClosed_) {
            // Where the last scan stopped inside a construct, its search resumes.
            const std::size_t resume = p == base + pos_ ? resume_ : 0;
            const char resumeQuote = p == base + pos_ ? resumeQuote_ : 0;
            resume_ = 0;
            resumeQuote_ = 0;
            if (!started_) {
                if (prolog(p, end) == Step::stop) break;
                if (!started_) continue;
            }
            Step step;
            if (skipping_)
                step = skipRest(p, end);
            else if (*p != '<')
                step = text(p, end);
            else
                step = markup(p, end, resume, resumeQuote);
            if (step == Step::stop) break;
        }
        pos_ = std::size_t(p - base);
    }

    // What a step of the scan leaves: go on from the new position, or stop until the next
    // piece (or for good, once the document failed).
    enum class Step { more, stop };

    // The construct at `at` is not whole yet; the next scan resumes its search `searched`
    // bytes in (inside a quoted value when `quote` is set).
    Step waitAt(const char*& p, const char* at, std::size_t searched, char quote = 0)
    {
        resume_ = searched;
        resumeQuote_ = quote;
        p = at;
        return Step::stop;
    }

    // Before the first "<": blanks and a byte-order mark are passed over; anything else is
    // no XML document.
    Step prolog(const char*& p, const char* end)
    {
        if (isBlank(*p)) {
            ++p;
            return Step::more;
        }
        if (static_cast<unsigned char>(*p) == 0xEF) {
            if (end - p < 3) return Step::stop;
            if (std::memcmp(p, "\xEF\xBB\xBF", 3) != 0) {
                fail(QStringLiteral("not an XML document"));
                return Step::stop;
            }
            p += 3;
            return Step::more;
        }
        if (*p != '<') {
            fail(QStringLiteral("not an XML document"));
            return Step::stop;
        }
        started_ = true;
        return Step::more;
    }

    Step skipRest(const char*& p, const char* end)
    {
        const char* q = skipProgramme(p, end);
        if (!q) return Step::stop;  // p was moved to where the search goes on
        p = q;
        return Step::more;
    }

    // Character data up to the next "<": blanks only before the root element, captured
    // inside a title, description or display name.
    Step text(const char*& p, const char* end)
    {
        const char* lt = static_cast<const char*>(std::memchr(p, '<', std::size_t(end - p)));
        const char* textEnd = lt ? lt : end;
        if (!rootSeen_) {
            if (!trimmed(std::string_view(p, std::size_t(textEnd - p))).empty()) {
                fail(QStringLiteral("not an XML document"));
                return Step::stop;
            }
        } else if (capture_ != Capture::none) {
            if (!lt) {
                // Keep back an entity that may go on in the next piece.
                const char* amp = nullptr;
                for (const char* q = end - 1; q >= p && end - q < 12; --q)
                    if (*q == '&') {
                        amp = q;
                        break;
                    }
                if (amp && !std::memchr(amp, ';', std::size_t(end - amp))) textEnd = amp;
            }
            captureText(p, textEnd, true);
        }
        p = textEnd;
        return lt ? Step::more : Step::stop;
    }

    // A construct that starts with "<".
    Step markup(const char*& p, const char* end, std::size_t resume, char resumeQuote)
    {
        const std::size_t avail = std::size_t(end - p);
        if (avail < 2) return Step::stop;
        switch (p[1]) {
            case '!':
                return commentOrDeclaration(p, end, resume);
            case '?':
                return processingInstruction(p, end, resume);
            case '/':
                return endTagAt(p, end, resume);
            default:
                return startTagAt(p, end, resume, resumeQuote);
        }
    }

    // "<!--" comment, "<![CDATA[" section (text when captured) or a declaration.
    Step commentOrDeclaration(const char*& p, const char* end, std::size_t resume)
    {
        const std::size_t avail = std::size_t(end - p);
        if (avail < 4) return Step::stop;
        if (p[2] == '-' && p[3] == '-') {
            const char* from = p + 4 + (resume > 6 ? resume - 6 : 0);
            const char* q = findSeq(from, end, "-->");
            if (!q) return waitAt(p, p, avail);
            p = q + 3;
            return Step::more;
        }
        if (p[2] == '[') {
            if (avail < 9) return Step::stop;
            if (std::memcmp(p, "<![CDATA[", 9) == 0) {
                const char* from = p + 9 + (resume > 11 ? resume - 11 : 0);
                const char* q = findSeq(from, end, "]]>");
                if (!q) return waitAt(p, p, avail);
                if (!rootSeen_) {
                    fail(QStringLiteral("not an XML document"));
                    return Step::stop;
                }
                if (capture_ != Capture::none) captureText(p + 9, q, false);
                p = q + 3;
                return Step::more;
            }
        }
        const char* q = declarationEnd(p + 2, end);
        if (!q) return waitAt(p, p, avail);
        p = q + 1;
        return Step::more;
    }

    Step processingInstruction(const char*& p, const char* end, std::size_t resume)
    {
        const char* from = p + 2 + (resume > 3 ? resume - 3 : 0);
        const char* q = findSeq(from, end, "?>");
        if (!q) return waitAt(p, p, std::size_t(end - p));
        instruction(p + 2, q);
        p = q + 2;
        return Step::more;
    }

    Step endTagAt(const char*& p, const char* end, std::size_t resume)
    {
        const char* from = p + 2 + (resume > 2 ? resume - 2 : 0);
        const char* q = static_cast<const char*>(std::memchr(from, '>', std::size_t(end - from)));
        if (!q) return waitAt(p, p, std::size_t(end - p));
        endTag(p + 2, q);
        p = q + 1;
        return Step::more;
    }

    // A start tag: its end is the first ">" outside quoted values.
    Step startTagAt(const char*& p, const char* end, std::size_t resume, char resumeQuote)
    {
        const char* q = p + 1 + (resume > 1 ? resume - 1 : 0);
        char quote = resumeQuote;
        while (q < end) {
            if (quote) {
                const char* close = static_cast<const char*>(std::memchr(q, quote, std::size_t(end - q)));
                if (!close) {
                    q = end;
                    break;
                }
                q = close + 1;
                quote = 0;
                continue;
            }
            const char ch = *q;
            if (ch == '>') break;
            if (ch == '"' || ch == '\'') quote = ch;
            ++q;
        }
        if (q >= end) return waitAt(p, p, std::size_t(end - p), quote);
        startTag(p + 1, q);
        p = q + 1;
        return Step::more;
    }

    // The ">" that ends a declaration such as <!DOCTYPE tv SYSTEM "xmltv.dtd" [ ... ]>.
    static const char* declarationEnd(const char* p, const char* end)
    {
        int brackets = 0;
        char quote = 0;
        for (; p < end; ++p) {
            const char c = *p;
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                --brackets;
            } else if (c == '>' && brackets <= 0) {
                return p;
            }
        }
        return nullptr;
    }

    // Passes over the rest of a programme that is not kept. Answers where reading goes on
    // after its end tag, or null (with p moved on) when the end is not in the buffer yet.
    const char* skipProgramme(const char*& p, const char* end)
    {
        while (true) {
            const char* lt = static_cast<const char*>(std::memchr(p, '<', std::size_t(end - p)));
            if (!lt) {
                p = end;
                return nullptr;
            }
            const std::size_t avail = std::size_t(end - lt);
            if (avail < 12) {
                p = lt;
                return nullptr;
            }
            if (lt[1] == '/' && std::memcmp(lt + 2, "programme", 9) == 0 && (lt[11] == '>' || isBlank(lt[11]))) {
                const char* q = static_cast<const char*>(std::memchr(lt + 11, '>', avail - 11));
                if (!q) {
                    p = lt;
                    return nullptr;
                }
                skipping_ = false;
                --depth_;
                return q + 1;
            }
            if (lt[1] == '!' && lt[2] == '-' && lt[3] == '-') {
                const char* q = findSeq(lt + 4, end, "-->");
                if (!q) {
                    p = lt;
                    return nullptr;
                }
                p = q + 3;
                continue;
            }
            if (std::memcmp(lt, "<![CDATA[", 9) == 0) {
                const char* q = findSeq(lt + 9, end, "]]>");
                if (!q) {
                    p = lt;
                    return nullptr;
                }
                p = q + 3;
                continue;
            }
            p = lt + 1;
        }
    }

    void instruction(const char* b, const char* e)
    {
        const std::string_view body(b, std::size_t(e - b));
        if (body.substr(0, 3) != "xml" || rootSeen_) return;
        forEachAttribute(b + 3, e, [this](std::string_view name, std::string_view value) {
            if (name != "encoding") return;
            const QString enc = QString::fromLatin1(value.data(), qsizetype(value.size())).toLower();
            latin1_ = enc.contains(QLatin1String("8859-1")) || enc.contains(QLatin1String("latin1")) ||
                      enc.contains(QLatin1String("latin-1")) || enc.contains(QLatin1String("1252"));
        });
    }

    static std::string_view tagName(const char* b, const char* e)
    {
        const char* p = b;
        while (p < e && !isBlank(*p) && *p != '/' && *p != '>') ++p;
        return std::string_view(b, std::size_t(p - b));
    }

    // An attribute value as UTF-8 with its references replaced.
    std::string_view value(std::string_view raw, std::string& scratch) const
    {
        if (raw.empty() || (!latin1_ && !std::memchr(raw.data(), '&', raw.size()))) return raw;
        scratch.clear();
        appendDecoded(scratch, raw.data(), raw.data() + raw.size(), latin1_);
        return scratch;
    }

    void startTag(const char* b, const char* e)
    {
        const bool selfClosing = e > b && e[-1] == '/';
        const char* inner = selfClosing ? e - 1 : e;
        const std::string_view name = tagName(b, inner);
        if (!rootSeen_) {
            if (name != "tv") {
                fail(QStringLiteral("not an XMLTV guide: its root element is <%1>")
                         .arg(QString::fromUtf8(name.data(), qsizetype(std::min<std::size_t>(name.size(), 40)))));
                return;
            }
            rootSeen_ = true;
            if (selfClosing)
                rootClosed_ = true;
            else
                depth_ = 1;
            return;
        }
        const int at = depth_;
        if (!selfClosing) ++depth_;
        const char* attributes = b + name.size();
        if (at == 1) {
            if (name == "programme") {
                startProgramme(attributes, inner, selfClosing);
            } else if (name == "channel") {
                channelId_.clear();
                channelNames_.clear();
                forEachAttribute(attributes, inner, [this](std::string_view n, std::string_view v) {
                    if (n == "id" && channelId_.empty()) {
                        std::string scratch;
                        channelId_ = std::string(value(v, scratch));
                    }
                });
                if (selfClosing)
                    endChannel();
                else
                    inChannel_ = true;
            }
        } else if (at == 2 && !selfClosing && capture_ == Capture::none) {
            if (inChannel_ && name == "display-name") {
                beginCapture(Capture::name, false);
            } else if (inProgramme_ && (name == "title" || name == "desc")) {
                bool lang = false;
                forEachAttribute(attributes, inner, [&lang](std::string_view n, std::string_view v) {
                    if (n == "lang" && !trimmed(v).empty()) lang = true;
                });
                beginCapture(name == "title" ? Capture::title : Capture::desc, lang);
            }
        }
    }

    void endTag(const char* b, const char* e)
    {
        if (!rootSeen_) {
            fail(QStringLiteral("not an XML document"));
            return;
        }
        if (depth_ == 1 && tagName(b, e) != "tv") return;  // a stray end tag does not end the guide
        if (capture_ != Capture::none && depth_ == captureDepth_) endCapture();
        --depth_;
        if (depth_ <= 0) {
            depth_ = 0;
            rootClosed_ = true;
            return;
        }
        if (depth_ == 1) {
            if (inChannel_) endChannel();
            if (inProgramme_) endProgramme();
        }
    }

    void beginCapture(Capture what, bool lang)
    {
        capture_ = what;
        captureDepth_ = depth_;
        captureLang_ = lang;
        captured_.clear();
    }

    void captureText(const char* b, const char* e, bool decode)
    {
        if (captured_.size() >= limits_.maxTextBytes) return;
        // Enough of the run to fill the room even when it is all references.
        const std::size_t room = (limits_.maxTextBytes - captured_.size()) * 12 + 16;
        if (std::size_t(e - b) > room) e = b + room;
        if (decode)
            appendDecoded(captured_, b, e, latin1_);
        else
            appendRaw(captured_, b, e, latin1_);
    }

    void endCapture()
    {
        std::string text = cleanText(std::move(captured_), limits_.maxTextBytes);
        captured_.clear();
        switch (capture_) {
            case Capture::name:
                if (channelNames_.size() < kMaxDisplayNames) channelNames_.push_back(std::move(text));
                break;
            case Capture::title:
                if (!titleSet_ || (titleLang_ && !captureLang_)) {
                    title_ = std::move(text);
                    titleLang_ = captureLang_;
                    titleSet_ = true;
                }
                break;
            case Capture::desc:
                if (!descSet_ || (descLang_ && !captureLang_)) {
                    desc_ = std::move(text);
                    descLang_ = captureLang_;
                    descSet_ = true;
                }
                break;
            case Capture::none:
                break;
        }
        capture_ = Capture::none;
    }

    // The index of a guide channel id in this document, or -1 when it feeds no wanted key.
    // Made on first sight when the id itself is a wanted key (or the reader takes every
    // channel); channels that match nothing are not remembered, so a guide of countless
    // channels costs no memory for them.
    int guideIndex(std::string_view id)
    {
        if (lastValid_ && id == lastGuideId_) return lastGuide_;
        int gi = -1;
        const auto it = guideIds_.find(std::string(id));
        if (it != guideIds_.end()) {
            gi = it->second;
        } else {
            std::string folded = foldKey(id);
            int k = keys_.indexOf(folded);
            if (k < 0 && keys_.takesAll() && !folded.empty()) {
                k = keys_.addKey(std::move(folded));
                growKeys();
            }
            if (k >= 0) {
                gi = newGuideChannel(id);
                assign(k, gi, true);
            }
        }
        lastGuideId_ = std::string(id);
        lastGuide_ = gi;
        lastValid_ = true;
        return gi;
    }

    int newGuideChannel(std::string_view id)
    {
        const int gi = int(guideKeys_.size());
        guideKeys_.emplace_back();
        guideIds_.emplace(std::string(id), gi);
        lastValid_ = false;
        return gi;
    }

    void growKeys()
    {
        const std::size_t n = keys_.keys().size();
        matched_.resize(n, 0);
        kept_.resize(n);
        source_.resize(n, -1);
        strong_.resize(n, 0);
        keptHere_.resize(n, 0);
        needed_.resize(n, 1);
    }

    // Makes guide channel `gi` the source of key `k`: a match by id wins over one by name as
    // long as no programme was kept for the key from the other.
    void assign(int k, int gi, bool byId)
    {
        auto& candidates = guideKeys_[std::size_t(gi)];
        if (std::find(candidates.begin(), candidates.end(), k) == candidates.end()) candidates.push_back(k);
        const auto ku = std::size_t(k);
        if (source_[ku] < 0 || (byId && !strong_[ku] && !keptHere_[ku])) {
            source_[ku] = gi;
            strong_[ku] = byId;
            if (!matched_[ku]) neededDirty_ = true;
            matched_[ku] = 1;
        }
    }

    // The keys programmes are kept under: a playlist channel's tvg-id once the guide knows
    // it, else its name. (Both would keep every programme of the channel twice.)
    void refreshNeeded()
    {
        if (!neededDirty_) return;
        neededDirty_ = false;
        const std::size_t n = keys_.keys().size();
        if (keys_.takesAll()) {
            needed_.assign(n, 1);
            return;
        }
        needed_.assign(n, 0);
        for (const auto& [id, name] : keys_.channels()) {
            if (id >= 0 && matched_[std::size_t(id)])
                needed_[std::size_t(id)] = 1;
            else if (name >= 0)
                needed_[std::size_t(name)] = 1;
        }
    }

    void endChannel()
    {
        inChannel_ = false;
        if (channelId_.empty()) return;
        int gi = guideIndex(channelId_);
        for (const auto& name : channelNames_) {
            const int k = keys_.indexOf(foldKey(name));
            if (k < 0) continue;
            if (gi < 0) gi = newGuideChannel(channelId_);
            assign(k, gi, false);
        }
        channelNames_.clear();
    }

    void startProgramme(const char* b, const char* e, bool selfClosing)
    {
        std::string_view startText, stopText, channel;
        bool hasStop = false;
        std::string scratch;
        forEachAttribute(b, e, [&](std::string_view n, std::string_view v) {
            if (n == "start")
                startText = v;
            else if (n == "stop") {
                stopText = v;
                hasStop = true;
            } else if (n == "channel")
                channel = v;
        });
        programmeKeys_.clear();
        const int gi = guideIndex(value(channel, scratch));
        refreshNeeded();
        if (gi >= 0)
            for (int k : guideKeys_[std::size_t(gi)])
                if (source_[std::size_t(k)] == gi && needed_[std::size_t(k)]) programmeKeys_.push_back(k);
        bool keep = !programmeKeys_.empty();
        if (keep) {
            const auto start = parseTime(startText);
            const auto stop = hasStop ? parseTime(stopText) : std::optional<qint64>(kNoStop);
            if (!start || !stop || (*stop != kNoStop && *stop < *start)) {
                ++summary_.programmesSkipped;
                keep = false;
            } else if (*stop != kNoStop) {
                keep = window_.overlaps(*start, *stop);
            } else {
                // Without a stop it ends where the next one starts; that is settled at the end.
                const qint64 earliest = window_.from > std::numeric_limits<qint64>::min() + kDaySecs
                                            ? window_.from - kDaySecs
                                            : std::numeric_limits<qint64>::min();
                keep = *start < window_.to && *start >= earliest;
            }
            if (keep) {
                start_ = *start;
                stop_ = *stop;
            }
        }
        if (!keep) {
            skipping_ = !selfClosing;
            return;
        }
        title_.clear();
        desc_.clear();
        titleSet_ = descSet_ = titleLang_ = descLang_ = false;
        if (selfClosing)
            endProgramme();
        else
            inProgramme_ = true;
    }

    void endProgramme()
    {
        inProgramme_ = false;
        Guide::Programme p;
        p.start = start_;
        p.stop = stop_;
        p.title = guide_.keepText(title_);
        p.description = guide_.keepDescription(desc_);
        for (int k : programmeKeys_) {
            kept_[std::size_t(k)].push_back(p);
            keptHere_[std::size_t(k)] = 1;
        }
        ++summary_.programmesKept;
    }

    ChannelKeys keys_;
    Window window_;
    Limits limits_;
    Guide guide_;
    Summary summary_;
    QString error_;

    // Input of the current document.
    State state_ = State::head;
    std::string head_;
    bool gzip_ = false;
    bool zActive_ = false;
    bool zEnd_ = false;
    bool zMember_ = false;    // reading a member after the first
    bool zTrailing_ = false;  // what follows the last member is not gzip
    z_stream zs_{};
    std::unique_ptr<char[]> out_;

    // The document's bytes not read yet, and how far the search for the end of the construct
    // at pos_ got (bytes after pos_, and the quote open there).
    std::string buf_;
    std::size_t pos_ = 0;
    std::size_t resume_ = 0;
    char resumeQuote_ = 0;
    bool started_ = false, rootSeen_ = false, rootClosed_ = false, latin1_ = false, skipping_ = false;
    int depth_ = 0;

    // The element being read.
    bool inChannel_ = false, inProgramme_ = false;
    std::string channelId_;
    std::vector<std::string> channelNames_;
    Capture capture_ = Capture::none;
    int captureDepth_ = 0;
    bool captureLang_ = false;
    std::string captured_;
    qint64 start_ = 0, stop_ = 0;
    std::string title_, desc_;
    bool titleSet_ = false, descSet_ = false, titleLang_ = false, descLang_ = false;
    std::vector<int> programmeKeys_;

    // Matching: guide channel ids of this document and the keys each may feed; per key, the
    // guide channel it takes its programmes from in this document.
    std::unordered_map<std::string, int> guideIds_;
    std::vector<std::vector<int>> guideKeys_;
    std::string lastGuideId_;
    int lastGuide_ = -1;
    bool lastValid_ = false;
    std::vector<int> source_;
    std::vector<char> strong_, keptHere_;
    std::vector<char> matched_;  // over every document
    std::vector<char> needed_;
    bool neededDirty_ = true;

    std::vector<std::vector<Guide::Programme>> kept_;
};

Reader::Reader(ChannelKeys keys, Window window) : Reader(std::move(keys), window, Limits{}) {}
Reader::Reader(ChannelKeys keys, Window window, Limits limits)
    : d_(std::make_unique<Impl>(std::move(keys), window, limits))
{}
Reader::~Reader() = default;
bool Reader::feed(const char* data, std::size_t size)
{
    return d_->feed(data, size);
}
Outcome Reader::endDocument()
{
    return d_->endDocument();
}
void Reader::beginDocument()
{
    d_->beginDocument();
}
QString Reader::error() const
{
    return d_->error();
}
const Summary& Reader::summary() const
{
    return d_->summary();
}
Guide Reader::takeGuide()
{
    return d_->takeGuide();
}

}  // namespace tavlo::xmltv
