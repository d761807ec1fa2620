#include "server.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include "json.h"
#include "languages.h"
#include "sim_state.h"
#include "surfaces.h"

namespace provsim {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The control of one exchange's streamed body: its pauses end early on reset or
// shutdown, and at the deadline a cut-after fault sets.
class ExchangeControl : public StreamControl {
public:
    ExchangeControl(Waiter& waiter, std::optional<SteadyClock::time_point> deadline)
        : waiter_(waiter), generation_(waiter.generation()), deadline_(deadline)
    {}

    bool pause(int ms) override
    {
        if (!goOn()) return false;
        if (deadline_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - SteadyClock::now());
            ms = static_cast<int>(std::min<int64_t>(ms, left.count() + 1));
        }
        if (ms > 0) waiter_.waitFor(ms, generation_);
        return goOn();
    }

    // False once the body must end; why() then says what ended it.
    bool goOn()
    {
        if (!why_.empty()) return false;
        if (waiter_.wokenSince(generation_))
            why_ = waiter_.stopped() ? "shutdown" : "reset";
        else if (deadline_ && SteadyClock::now() >= *deadline_)
            why_ = "cut-after fault";
        return why_.empty();
    }
    const std::string& why() const { return why_; }

private:
    Waiter& waiter_;
    uint64_t generation_;
    std::optional<SteadyClock::time_point> deadline_;
    std::string why_;
};

// Runs a document source to its end in one go (for faults that rewrite bodies).
class NoWait : public StreamControl {
public:
    bool pause(int) override { return true; }
};

std::string collect(BodySource& source)
{
    std::string out;
    NoWait control;
    while (source.next(out, control)) {
    }
    return out;
}

}  // namespace

// The core: owns the shared state and the surfaces, applies faults, logs every
// request and hands the replies to the HTTP layer.
struct SimServer::Impl {
    explicit Impl(ServerOptions o) : s(std::move(o)), backend(s), xtream(s), media(s), movieDb(s, media), control(s) {}

    SimState s;
    BackendApi backend;
    XtreamApi xtream;
    MediaRoutes media;
    MovieDatabase movieDb;
    ControlApi control;

    httplib::Server http;
    std::thread thread;
    std::atomic<bool> running{false};
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = true;  // the listening thread is not running
    std::mutex joinMutex;

    // ------------------------------------------------------------ routing

    Reply route(const httplib::Request& req, Note& note)
    {
        if (auto call = backend.callOf(req.path)) {
            if (req.method != "POST") return backendError(405, "Use POST");
            return backend.handle(*call, req, note);
        }
        if (req.method != "GET" && req.method != "HEAD") return htmlError(405);

        const auto seg = splitPath(req.path);
        if (seg.empty()) return textReply(200, "provider simulator\n");
        const RouteRequest r{req, seg, note};
        // The order matters only for the short live form /USER/PASS/ID, which the
        // media routes try last.
        if (auto reply = xtream.route(r)) return std::move(*reply);
        if (auto reply = movieDb.route(r)) return std::move(*reply);
        if (auto reply = media.route(r)) return std::move(*reply);
        return htmlError(404);
    }

    // ------------------------------------------------------------ faults

    // Faults that rewrite a body work on a finite one: a live stream's single
    // pass, or the whole document a source makes.
    static void settle(Reply& r)
    {
        if (!r.stream) return;
        if (!r.body) {
            auto source = r.stream();
            r.body = makeBody(collect(*source));
        }
        r.stream = nullptr;
        r.endless = false;
    }

    static void applyFault(const Fault& f, Reply& r)
    {
        switch (f.mode) {
            case FaultMode::Malformed:
            case FaultMode::Truncated:
            case FaultMode::WrongShape:
            case FaultMode::Empty:
            case FaultMode::BadEnvelope:
            case FaultMode::Cut:
            case FaultMode::Trickle:
                settle(r);
                break;
            default:
                break;
        }
        const std::string original = r.body ? *r.body : std::string();
        switch (f.mode) {
            case FaultMode::Malformed:
                // What a panel prints when PHP trips over itself before the JSON.
                r.body = makeBody(
                    "<br />\n<b>Warning</b>:  Undefined array key \"category_id\" in <b>/var/www/panel/api.php"
                    "</b> on line <b>214</b><br />\n" +
                    original.substr(0, original.size() / 2) + "\x01\xff}{");
                r.file = false;
                break;
            case FaultMode::Truncated:
                r.body = makeBody(original.substr(0, original.size() / 2));
                r.file = false;
                break;
            case FaultMode::WrongShape:
                r.body = makeBody(!original.empty() && original[0] == '[' ? R"({"status":"ok","data":{}})" : "[]");
                r.type = "application/json";
                r.file = false;
                break;
            case FaultMode::Empty:
                r.body = makeBody(std::string());
                r.file = false;
                break;
            case FaultMode::BadEnvelope:
                r.body = makeBody(R"({"data":"bm90LWFuLWVudmVsb3Bl!?"})");
                r.type = "application/json";
                r.file = false;
                break;
            default:
                break;
        }
    }

    // Makes the byte ranges of the request fit the body; false when unsatisfiable.
    static bool fitRanges(httplib::Request& req, size_t size)
    {
        if (req.ranges.empty()) return true;
        auto range = req.ranges.front();
        req.ranges.clear();
        const auto len = static_cast<ssize_t>(size);
        ssize_t first = range.first, last = range.second;
        if (first < 0) {  // suffix range: the last N bytes
            if (last <= 0) return false;
            first = std::max<ssize_t>(0, len - last);
            last = len - 1;
        } else if (last < 0 || last >= len) {
            last = len - 1;
        }
        if (first >= len || first > last) return false;
        req.ranges.emplace_back(first, last);
        return true;
    }

    // How a reply goes out: cut in half (the cut fault), or dropped at a deadline
    // (cut-after); the log entry a stream's end is noted on.
    struct Delivery {
        bool cut = false;
        int trickleMs = 0;  // > 0: one byte of the body every trickleMs
        std::optional<SteadyClock::time_point> deadline;
        int64_t seq = 0;
    };

    // A body produced while it is sent goes out chunked, without a length; how it
    // ended is added to its log entry.
    void sendStream(httplib::Request& req, httplib::Response& res, Reply& r, const Delivery& how)
    {
        struct State {
            State(std::unique_ptr<BodySource> src, ExchangeControl ctl)
                : source(std::move(src)), control(std::move(ctl))
            {}
            std::unique_ptr<BodySource> source;
            ExchangeControl control;
            SteadyClock::time_point started = SteadyClock::now();
            uint64_t bytes = 0;
            bool sending = false;  // a HEAD request never asks for the body
            std::string piece;
            std::string end;
        };
        req.ranges.clear();  // produced as it goes: no byte ranges
        if (r.status != 200) res.status = r.status;
        auto state = std::make_shared<State>(r.stream(), ExchangeControl(s.waiter, how.deadline));
        const bool endless = r.endless;
        res.set_chunked_content_provider(
            r.type,
            [state](size_t, httplib::DataSink& sink) {
                state->sending = true;
                if (!state->control.goOn()) return false;  // drop the connection
                std::string& piece = state->piece;         // kept, so its buffer is reused
                piece.clear();
                const bool more = state->source->next(piece, state->control);
                if (!piece.empty()) {
                    if (!sink.write(piece.data(), piece.size())) {
                        state->end = "client closed";
                        return false;
                    }
                    state->bytes += piece.size();
                }
                if (more) return true;
                if (!state->control.why().empty()) return false;
                state->end = "complete";
                sink.done();
                return true;
            },
            [state, seq = how.seq, endless, this](bool) {
                if (!state->sending) return;
                std::string why = !state->control.why().empty() ? state->control.why()
                                  : !state->end.empty()         ? state->end
                                                                : std::string("shutdown");
                const double secs = std::chrono::duration<double>(SteadyClock::now() - state->started).count();
                char text[160];
                std::snprintf(text, sizeof text, "%s ended (%s) after %llu bytes in %.1f s",
                              endless ? "live stream" : "stream", why.c_str(),
                              static_cast<unsigned long long>(state->bytes), secs);
                s.log.annotate(seq, text);
            });
    }

    void send(const httplib::Request& constReq, httplib::Response& res, Reply& r, const Delivery& how)
    {
        // The request object belongs to this exchange; its ranges are adjusted here so
        // the HTTP layer slices exactly what the body can give.
        auto& req = const_cast<httplib::Request&>(constReq);
        for (const auto& [k, v] : r.headers) res.set_header(k, v);
        if (r.stream) {
            sendStream(req, res, r, how);
            return;
        }
        Body body = r.body ? r.body : makeBody(std::string());

        if (how.cut) {
            req.ranges.clear();
            const size_t half = body->size() / 2;
            res.status = r.status;
            res.set_content_provider(std::max<size_t>(body->size(), 1), r.type,
                                     [body, half](size_t off, size_t, httplib::DataSink& sink) {
                                         if (off < half) sink.write(body->data() + off, half - off);
                                         return false;  // drop the connection mid-body
                                     });
            return;
        }
        if (how.trickleMs > 0 && !body->empty()) {
            // The full length is announced, then the body comes a byte at a time: a server that
            // never goes quiet long enough for an idle timeout and never finishes either. Ends on
            // reset or shutdown, or when the client hangs up.
            req.ranges.clear();
            res.status = r.status;
            const int every = how.trickleMs;
            Waiter* waiter = &s.waiter;
            const uint64_t generation = waiter->generation();
            res.set_content_provider(body->size(), r.type,
                                     [body, every, waiter, generation](size_t off, size_t, httplib::DataSink& sink) {
                                         if (off >= body->size()) return false;
                                         if (!waiter->waitFor(every, generation)) return false;
                                         return sink.write(body->data() + off, 1);
                                     });
            return;
        }
        if (!r.file || r.status != 200) req.ranges.clear();
        if (r.file && r.status == 200 && !fitRanges(req, body->size())) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(body->size()));
            return;
        }
        if (r.status != 200) res.status = r.status;  // 200 stays unset so a range answer becomes 206
        if (body->empty()) {
            res.set_content(std::string(), r.type);
            return;
        }
        if (r.file || body->size() > 256 * 1024 || how.deadline) {
            const auto deadline = how.deadline;
            res.set_content_provider(body->size(), r.type,
                                     [body, deadline](size_t off, size_t len, httplib::DataSink& sink) {
                                         if (off >= body->size()) return false;
                                         // Past a cut-after deadline: drop the connection mid-body.
                                         if (deadline && SteadyClock::now() >= *deadline) return false;
                                         size_t n = std::min({len, body->size() - off, size_t(256 * 1024)});
                                         return sink.write(body->data() + off, n);
                                     });
            return;
        }
        res.set_content(*body, r.type);
    }

    void handle(const httplib::Request& req, httplib::Response& res)
    {
        if (ControlApi::owns(req.path)) {
            control.handle(req, res);
            return;
        }
        const auto started = SteadyClock::now();
        const int64_t seq = s.log.begin(req.method, req.target, req.get_header_value("Range"),
                                        req.get_header_value("User-Agent"), req.get_header_value("Referer"));
        Note note;
        auto fault = s.faults.take(req.target, req.method);
        const std::string faultName = fault ? std::string(faultModeName(fault->mode)) : std::string();

        if (fault && fault->mode == FaultMode::Hang) {
            s.waiter.waitFor(fault->ms);
            // Whoever asked has normally given up by now; end the exchange plainly.
            res.status = 504;
            res.set_content("Gateway Timeout\n", "text/plain");
            s.log.finish(seq, 504, faultName, {}, {});
            return;
        }
        if (fault && fault->mode == FaultMode::Delay) s.waiter.waitFor(fault->ms);
        if (fault && fault->mode == FaultMode::Status) {
            Reply r = htmlError(fault->status);
            send(req, res, r, Delivery());
            s.log.finish(seq, fault->status, faultName, {}, {});
            return;
        }

        Reply r;
        try {
            r = route(req, note);
        } catch (const std::exception& e) {
            r = textReply(500, std::string("internal error: ") + e.what() + "\n");
        }
        if (fault) applyFault(*fault, r);
        if (r.stream && note.note.empty() && req.method != "HEAD") note.note = "streaming";
        Delivery how;
        how.seq = seq;
        how.cut = fault && fault->mode == FaultMode::Cut;
        if (fault && fault->mode == FaultMode::Trickle) how.trickleMs = std::max(fault->ms, 1);
        if (fault && fault->mode == FaultMode::CutAfter) how.deadline = started + std::chrono::milliseconds(fault->ms);
        send(req, res, r, how);
        int status = res.status > 0 ? res.status : (req.ranges.empty() ? r.status : 206);
        s.log.finish(seq, status, faultName, std::move(note.envelope), std::move(note.note));
    }
};

SimServer::SimServer(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

SimServer::~SimServer()
{
    stop();
}

std::string SimServer::start()
{
    Impl& m = *impl_;
    if (m.running) return "already started";
    if (!isLoopbackHost(m.s.opt.host)) return "refusing to listen on '" + m.s.opt.host + "': only loopback addresses";
    if (auto why = Envelope::checkAlphabet(m.s.opt.alphabet); !why.empty()) return why;
    std::signal(SIGPIPE, SIG_IGN);

    m.s.host = m.s.opt.host == "localhost" ? "127.0.0.1" : m.s.opt.host;
    const int threads = std::max(4, m.s.opt.threads);
    m.http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    m.http.set_keep_alive_max_count(1000);
    m.http.set_keep_alive_timeout(5);
    m.http.set_read_timeout(10);
    m.http.set_write_timeout(30);
    m.http.set_payload_max_length(8 * 1024 * 1024);
    auto handler = [&m](const httplib::Request& req, httplib::Response& res) { m.handle(req, res); };
    m.http.Get(".*", handler);
    m.http.Post(".*", handler);
    m.http.Put(".*", handler);
    m.http.Delete(".*", handler);
    m.http.Patch(".*", handler);

    if (m.s.opt.port == 0) {
        m.s.port = m.http.bind_to_any_port(m.s.host);
        if (m.s.port <= 0) return "cannot bind to " + m.s.host;
    } else {
        if (!m.http.bind_to_port(m.s.host, m.s.opt.port)) {
            return "cannot bind to " + m.s.host + ":" + std::to_string(m.s.opt.port);
        }
        m.s.port = m.s.opt.port;
    }
    const bool v6 = m.s.host.find(':') != std::string::npos;
    m.s.base = "http://" + (v6 ? "[" + m.s.host + "]" : m.s.host) + ":" + std::to_string(m.s.port);
    m.s.links = Links{m.s.base, m.s.opt.username, m.s.opt.password};
    std::vector<PlaylistSpec> specs = m.s.opt.playlists;
    for (auto& p : specs) p.url = m.s.expand(p.url);
    m.s.devices = std::make_unique<DeviceStore>(m.s.opt.catalog.seed, std::move(specs), m.s.opt.parentSynced);
    {
        std::string langs;
        JsonWriter w(langs);
        writeLanguages(w);
        m.s.languages = std::move(langs);
    }
    m.running = true;
    {
        std::lock_guard lock(m.doneMutex);
        m.done = false;
    }
    m.thread = std::thread([&m] {
        m.http.listen_after_bind();
        {
            std::lock_guard lock(m.doneMutex);
            m.done = true;
        }
        m.doneCv.notify_all();
    });
    return {};
}

int SimServer::port() const
{
    return impl_->s.port;
}

std::string SimServer::baseUrl() const
{
    return impl_->s.base;
}

void SimServer::stop()
{
    Impl& m = *impl_;
    m.running = false;
    m.s.waiter.stop();
    // The listening loop may not have started yet when stop comes right after
    // start; keep asking until it has ended.
    {
        std::unique_lock lock(m.doneMutex);
        while (!m.done) {
            lock.unlock();
            m.http.stop();
            lock.lock();
            m.doneCv.wait_for(lock, std::chrono::milliseconds(20), [&] { return m.done; });
        }
    }
    std::lock_guard lock(m.joinMutex);
    if (m.thread.joinable()) m.thread.join();
}

void SimServer::wait()
{
    Impl& m = *impl_;
    std::unique_lock lock(m.doneMutex);
    m.doneCv.wait(lock, [&] { return m.done; });
}

}  // namespace provsim
