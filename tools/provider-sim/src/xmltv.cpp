/*
 * Builds the XMLTV guide as a pull source. Each call to XmltvSource::next appends one piece: first
 * the XML header, then the channel list, then every channel's programmes, then the closing tag.
 * `next_` walks the channel indexes once for the list and once for the programmes. Times go
 * through appendTime, which turns Unix seconds into the panel's local date and offset, and all
 * text goes through appendEscaped. GzipSource wraps any source and deflates its pieces into one
 * gzip stream as they arrive, so the plain guide and the gzipped guide are both made while they
 * are sent.
 */
#include "xmltv.h"

#include <zlib.h>

#include <stdexcept>
#include <tuple>

namespace provsim {

namespace {

// Text and attribute values with the five XML specials escaped.
void appendEscaped(std::string& out, std::string_view text)
{
    // Works byte by byte, so multi-byte UTF-8 passes through unchanged; "Tom & Jerry" becomes "Tom
    // &amp; Jerry".
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
}

// Writes exactly `width` digits, zero-padded on the left, so 7 at width 2 gives "07". `width` must
// not exceed the 8-byte buffer.
void appendDigits(std::string& out, int64_t v, int width)
{
    char buf[8];
    for (int i = width - 1; i >= 0; --i) {
        buf[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    out.append(buf, static_cast<size_t>(width));
}

void appendTime(std::string& out, int64_t unixSeconds, int tzOffsetMinutes)
{
    const int64_t local = unixSeconds + int64_t(tzOffsetMinutes) * 60;
    int64_t days = local / 86400;
    int64_t secs = local % 86400;
    // Division truncates toward zero, so a local time before 1970 needs this step back a day. Unix
    // 0 with offset -60 gives local -3600, which becomes day -1 at 82800 seconds (23:00).
    if (secs < 0) secs += 86400, --days;
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2);
    // Unix 0 at offset 0 gives z 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, day 1, month
    // 1 and year 1970, written as "19700101000000".
    appendDigits(out, year, 4);
    appendDigits(out, month, 2);
    appendDigits(out, day, 2);
    appendDigits(out, secs / 3600, 2);
    appendDigits(out, secs / 60 % 60, 2);
    appendDigits(out, secs % 60, 2);
    // The offset is written as sign, hours and minutes: 330 gives " +0530" and -300 gives "
    // -0500".
    out += tzOffsetMinutes < 0 ? " -" : " +";
    const int offset = tzOffsetMinutes < 0 ? -tzOffsetMinutes : tzOffsetMinutes;
    appendDigits(out, offset / 60, 2);
    appendDigits(out, offset % 60, 2);
}

// Yields the document in pieces of roughly kPieceBytes and keeps only its position (phase_, next_)
// between calls.
class XmltvSource : public BodySource {
public:
    static constexpr size_t kPieceBytes = 64 * 1024;

    XmltvSource(const Catalog& c, const Links& links, GuideShape shape)
        : c_(c), links_(links), shape_(shape), tz_(c.config().tzOffsetMinutes)
    {
        // Fixes the guide's time window once, from shape.now, so every programme call covers the
        // same span.
        std::tie(from_, to_) = guideWindow(c, shape.now, shape.pastDays);
    }

    bool next(std::string& out, StreamControl&) override
    {
        // The check runs only between channels, so a piece can overshoot by one channel's entries.
        const size_t limit = out.size() + kPieceBytes;  // `out` may hold earlier pieces
        switch (phase_) {
            // The header is a piece of its own; returning true makes the caller ask again.
            case Phase::Header:
                out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n";
                out += "<tv generator-info-name=\"provider-sim\" source-info-name=\"Sim Panel\">\n";
                phase_ = Phase::Channels;
                return true;
            case Phase::Channels:
                while (next_ < shape_.channels && out.size() < limit) writeChannel(c_.channel(next_++), out);
                // The programme pass reuses `next_`, so it restarts at channel 0.
                if (next_ >= shape_.channels) {
                    phase_ = Phase::Programmes;
                    next_ = 0;
                }
                return true;
            case Phase::Programmes:
                while (next_ < shape_.channels && out.size() < limit) writeProgrammes(c_.channel(next_++), out);
                if (next_ >= shape_.channels) phase_ = Phase::End;
                return true;
            case Phase::End:
                // The closing tag comes with false, so the caller must still send what this call
                // appended.
                out += "</tv>\n";
                return false;
        }
        return false;
    }

private:
    enum class Phase { Header, Channels, Programmes, End };

    void writeChannel(const Channel& ch, std::string& out) const
    {
        // Channels without a guide id are left out of the channel list.
        if (ch.epgId.empty()) return;
        out += "  <channel id=\"";
        appendEscaped(out, ch.epgId);
        out += "\">\n    <display-name lang=\"en\">";
        appendEscaped(out, ch.name);
        out += "</display-name>\n";
        if (!ch.logoKey.empty()) {
            out += "    <icon src=\"";
            appendEscaped(out, links_.image("logo", ch.logoKey));
            out += "\"/>\n";
        }
        out += "  </channel>\n";
    }

    void writeProgrammes(const Channel& ch, std::string& out) const
    {
        for (const auto& p : c_.programmes(ch, from_, to_)) {
            out += "  <programme start=\"";
            appendTime(out, p.start, tz_);
            out += "\" stop=\"";
            appendTime(out, p.stop, tz_);
            out += "\" channel=\"";
            appendEscaped(out, ch.epgId);
            out += "\">\n    <title lang=\"en\">";
            appendEscaped(out, p.title);
            out += "</title>\n    <desc lang=\"en\">";
            appendEscaped(out, p.description);
            out += "</desc>\n  </programme>\n";
        }
    }

    const Catalog& c_;
    Links links_;
    GuideShape shape_;
    int tz_;
    int64_t from_ = 0, to_ = 0;
    Phase phase_ = Phase::Header;
    int next_ = 0;
};

// Compresses at best speed while the inner source is read, with one z_stream carrying state across
// calls.
class GzipSource : public BodySource {
public:
    explicit GzipSource(std::unique_ptr<BodySource> inner) : inner_(std::move(inner))
    {
        // 15 + 16: a gzip header and trailer around the deflate data.
        if (deflateInit2(&z_, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::runtime_error("zlib: deflateInit2 failed");
        }
    }
    ~GzipSource() override { deflateEnd(&z_); }
    // Copying is deleted because a copy would share the deflate state and free it twice.
    GzipSource(const GzipSource&) = delete;
    GzipSource& operator=(const GzipSource&) = delete;

    // Keeps pulling inner pieces until deflate emits bytes, because Z_NO_FLUSH may buffer input
    // and return nothing.
    bool next(std::string& out, StreamControl& control) override
    {
        const size_t before = out.size();
        while (!finished_) {
            std::string in;
            // The inner source's last piece arrives with false, so it is compressed with Z_FINISH.
            const bool last = !inner_->next(in, control);
            z_.next_in = reinterpret_cast<Bytef*>(in.data());
            z_.avail_in = static_cast<uInt>(in.size());
            int rc = Z_OK;
            // Drains until the output buffer is not full, which means all of `in` was consumed
            // before `in` goes out of scope. When finishing, it also keeps going while deflate
            // still reports more to write.
            do {
                char buf[64 * 1024];
                z_.next_out = reinterpret_cast<Bytef*>(buf);
                z_.avail_out = sizeof buf;
                rc = deflate(&z_, last ? Z_FINISH : Z_NO_FLUSH);
                out.append(buf, sizeof buf - z_.avail_out);
            } while (z_.avail_out == 0 || (last && rc == Z_OK));
            // Ends on the gzip trailer, or on any other result of the finishing call.
            finished_ = rc == Z_STREAM_END || (last && rc != Z_OK);
            if (out.size() > before) break;
        }
        // Like the inner source, it returns false on the call that appends the final bytes.
        return !finished_;
    }

private:
    std::unique_ptr<BodySource> inner_;
    z_stream z_{};
    bool finished_ = false;
};

}  // namespace

std::string xmltvTime(int64_t unixSeconds, int tzOffsetMinutes)
{
    std::string out;
    appendTime(out, unixSeconds, tzOffsetMinutes);
    return out;
}

std::unique_ptr<BodySource> xmltvGuide(const Catalog& catalog, const Links& links, GuideShape shape)
{
    return std::make_unique<XmltvSource>(catalog, links, shape);
}

std::unique_ptr<BodySource> gzipped(std::unique_ptr<BodySource> inner)
{
    return std::make_unique<GzipSource>(std::move(inner));
}

}  // namespace provsim
