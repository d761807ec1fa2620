#include "engine/engine_player.h"

#include <QMetaObject>
#include <mpv/client.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/logging.h"
#include "engine/engine_checks.h"
#include "engine/engine_tables.h"
#include "engine/engine_teardown.h"

namespace {

qint64 secondsToUs(double seconds)
{
    return static_cast<qint64>(std::llround(seconds * 1e6));
}

QString secondsText(qint64 us)
{
    return QString::number(static_cast<double>(us) / 1e6, 'f', 6);
}

const mpv_node* mapValue(const mpv_node& map, const char* key)
{
    if (map.format != MPV_FORMAT_NODE_MAP || !map.u.list) return nullptr;
    for (int i = 0; i < map.u.list->num; ++i) {
        if (std::strcmp(map.u.list->keys[i], key) == 0) return &map.u.list->values[i];
    }
    return nullptr;
}

QString nodeText(const mpv_node* node)
{
    return node && node->format == MPV_FORMAT_STRING ? QString::fromUtf8(node->u.string) : QString();
}

// Valid track ids for sid/aid: the two pseudo-tracks or a positive decimal number.
bool isTrackId(const QString& id)
{
    if (id == QLatin1String("auto") || id == QLatin1String("no")) return true;
    if (id.isEmpty() || id.size() > 9) return false;
    for (const QChar c : id) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    return true;
}

}  // namespace

// What the worker made: a running core with its observations in place, or why not. A
// core nobody took (the player went away meanwhile) is ended off this thread.
struct EnginePlayer::Setup {
    mpv_handle* handle = nullptr;
    QString error;
    QStringList refused;

    Setup() = default;
    Setup(const Setup&) = delete;
    Setup& operator=(const Setup&) = delete;
    ~Setup()
    {
        if (handle) engine::retireHandle(handle, engine::Teardown::QuitAndDestroy);
    }
};

// Shared by the player and its set-up worker: the worker posts its result to the player
// only while the player exists and still waits for it. A result posted but not yet taken
// is kept here too, so that a player disposed before it arrives ends its core at once
// (the program's way out waits for that, not for an event nobody will deliver).
struct EnginePlayer::SetupLink {
    std::mutex mutex;
    EnginePlayer* player = nullptr;
    std::shared_ptr<Setup> posted;
};

EnginePlayer::EnginePlayer(QObject* parent) : EnginePlayer(EngineConfig{}, parent) {}

EnginePlayer::EnginePlayer(const EngineConfig& config, QObject* parent) : QObject(parent)
{
    setUp(config);
}

EnginePlayer::~EnginePlayer()
{
    dispose();
}

// Runs on the worker: creates the core, sets every option one by one (so that an option
// this engine does not know refuses only itself) and starts it.
void EnginePlayer::createEngine(const EngineConfig& config, Setup& setup)
{
    mpv_handle* h = mpv_create();
    if (!h) {
        setup.error = QStringLiteral("the player engine could not be created (is LC_NUMERIC \"C\"?)");
        return;
    }
    for (const auto options : {engine::playerOptions(), engine::hardeningOptions()}) {
        for (const auto& option : options) {
            const int rc = mpv_set_option_string(h, option.name, option.value);
            if (rc >= 0) continue;
            setup.refused << QString::fromUtf8(option.name);
            if (!engine::isOptionalOption(option.name) && setup.error.isEmpty()) {
                setup.error = QStringLiteral("the player engine refused option %1: %2")
                                  .arg(QString::fromUtf8(option.name), QString::fromUtf8(mpv_error_string(rc)));
            }
        }
    }
    if (!config.audioOutput.isEmpty()) mpv_set_option_string(h, "ao", config.audioOutput.toUtf8().constData());
    if (setup.error.isEmpty()) {
        if (const int rc = mpv_initialize(h); rc < 0)
            setup.error =
                QStringLiteral("the player engine failed to start: %1").arg(QString::fromUtf8(mpv_error_string(rc)));
    }
    if (!setup.error.isEmpty()) {
        mpv_terminate_destroy(h);
        return;
    }
    // Events queue up until the player installs its wakeup callback.
    mpv_request_log_messages(h, engine::name::kLogLevel);
    for (const auto& property : engine::observedProperties())
        mpv_observe_property(h, static_cast<uint64_t>(property.id), property.name, property.format);
    setup.handle = h;
}

void EnginePlayer::setUp(const EngineConfig& config)
{
    starting_ = true;
    setupLink_ = std::make_shared<SetupLink>();
    setupLink_->player = this;
    // Taken here, before the worker exists, and let go when the job (with its copy) is
    // gone, after its result: a core nobody takes is retired, and counted, before the
    // start stops counting.
    const auto job = [config, link = setupLink_, hold = std::make_shared<const engine::StartHold>()] {
        auto setup = std::make_shared<Setup>();
        createEngine(config, *setup);
        std::lock_guard lock(link->mutex);
        // Gone or disposed: the result's destructor ends the core. Posted but never
        // delivered (the player is deleted first): the same, when the call is dropped.
        if (EnginePlayer* player = link->player) {
            link->posted = setup;
            QMetaObject::invokeMethod(
                player, [player, setup] { player->finishSetUp(*setup); }, Qt::QueuedConnection);
        }
    };
    try {
        std::thread(job).detach();
    } catch (const std::system_error&) {
        // No thread to be had: start it here; the result still arrives queued.
        job();
    }
}

void EnginePlayer::finishSetUp(Setup& setup)
{
    {
        std::lock_guard lock(setupLink_->mutex);
        setupLink_->posted.reset();
    }
    if (!starting_) return;  // disposed meanwhile: its core is ended already
    starting_ = false;
    refusedOptions_ = setup.refused;
    if (!setup.handle) {
        setupError_ = setup.error;
        disposed_ = true;
        deferred_.clear();
        qCWarning(lcPlayback) << "player engine:" << setupError_;
        if (pendingOpen_) {
            pendingOpen_.reset();
            emit errorOccurred(setupError_);
        }
        emit started();
        return;
    }
    handle_ = std::exchange(setup.handle, nullptr);
    mpv_set_wakeup_callback(handle_, &EnginePlayer::onWakeup, this);
    // Whatever was asked meanwhile, in the order it was asked.
    for (const Deferred& d : std::exchange(deferred_, {})) {
        const QByteArray& name = d.args.value(0);
        switch (d.kind) {
            case Deferred::Command: {
                std::vector<const char*> argv;
                for (const QByteArray& word : d.args) argv.push_back(word.constData());
                argv.push_back(nullptr);
                mpv_command_async(handle_, 0, argv.data());
                break;
            }
            case Deferred::String:
                setProperty(name.constData(), d.args.value(1).constData());
                break;
            case Deferred::Flag:
                setFlag(name.constData(), d.flag != 0);
                break;
            case Deferred::Double:
                setDouble(name.constData(), d.number);
                break;
        }
    }
    // Events that came before the callback was installed.
    drainQueued_.store(true);
    QMetaObject::invokeMethod(this, &EnginePlayer::drainEvents, Qt::QueuedConnection);
    emit started();
}

// Called on one of libmpv's threads: only posts a queued drain (at most one pending).
void EnginePlayer::onWakeup(void* self)
{
    auto* player = static_cast<EnginePlayer*>(self);
    if (player->drainQueued_.exchange(true)) return;
    QMetaObject::invokeMethod(player, &EnginePlayer::drainEvents, Qt::QueuedConnection);
}

void EnginePlayer::dispose()
{
    if (setupLink_) {
        std::shared_ptr<Setup> posted;
        {
            std::lock_guard lock(setupLink_->mutex);
            setupLink_->player = nullptr;
            posted = std::exchange(setupLink_->posted, nullptr);
        }
        // A core posted but not taken yet: ended now rather than when its event is dropped.
        if (posted && posted->handle)
            engine::retireHandle(std::exchange(posted->handle, nullptr), engine::Teardown::QuitAndDestroy);
    }
    if (starting_) {
        // The worker's core, when it comes, is ended without being used.
        starting_ = false;
        disposed_ = true;
        pendingOpen_.reset();
        deferred_.clear();
        qCInfo(lcPlayback) << "player disposed while starting";
        emit disposed();
        return;
    }
    if (!handle_) return;
    mpv_handle* h = handle_;
    handle_ = nullptr;
    disposed_ = true;
    pendingOpen_.reset();
    // No callback runs after this returns: libmpv clears the callback under the lock
    // it calls it with.
    mpv_set_wakeup_callback(h, nullptr, nullptr);
    // Quit (queued, not waited for) brings the core down even while a video item still
    // holds it; the item lets go of its reference on its next frame and the core ends
    // then. Destroying waits for the core, which may be stuck opening a stream against a
    // server that does not answer: a worker does it, and this thread goes on at once.
    engine::retireHandle(h, engine::Teardown::QuitAndDestroy);
    qCInfo(lcPlayback) << "player disposed";
    surfaceReady_ = false;
    emit disposed();
}

// --- opening ---

void EnginePlayer::openStream(const QString& url)
{
    const engine::AddressCheck check = engine::checkStreamAddress(url);
    if (!check.ok()) return refuse(check.error);
    open(check.address, false);
}

void EnginePlayer::openStream(const QString& url, const tavlo::StreamHeaders& headers)
{
    const engine::AddressCheck check = engine::checkStreamAddress(url);
    if (!check.ok()) return refuse(check.error);
    const engine::FileOptions options = engine::streamFileOptions(headers);
    for (const QString& name : options.refused)
        qCWarning(lcPlayback) << "stream header refused (line break, control character or bad name):" << name;
    open(check.address, false, options.options);
}

void EnginePlayer::openFile(const QString& path)
{
    const engine::AddressCheck check = engine::checkLocalFile(path);
    if (!check.ok()) return refuse(check.error);
    open(check.address, true);
}

void EnginePlayer::refuse(const QString& why)
{
    qCWarning(lcPlayback) << "refused:" << why;
    pendingOpen_.reset();
    if (handle_) command({"stop"});
    // Reported like the engine's own errors: after the call returns.
    QMetaObject::invokeMethod(
        this, [this, why] { emit errorOccurred(why); }, Qt::QueuedConnection);
}

void EnginePlayer::open(const QString& address, bool local, const QByteArray& fileOptions)
{
    if (!handle_ && !starting_) {
        const QString why = setupError_.isEmpty() ? QStringLiteral("the player was disposed") : setupError_;
        QMetaObject::invokeMethod(
            this, [this, why] { emit errorOccurred(why); }, Qt::QueuedConnection);
        return;
    }
    OpenRequest request{address, local, fileOptions};
    // The log writer hides the credentials in the address.
    qCInfo(lcPlayback) << "open" << (local ? "file" : "stream") << address
                       << (surfaceReady_ ? "" : "(waiting for the surface)");
    if (!surfaceReady_) {
        // Without a render context the engine would open the file without video.
        pendingOpen_ = request;
        command({"stop"});
        return;
    }
    startOpen(request);
}

void EnginePlayer::startOpen(OpenRequest request)
{
    pendingOpen_.reset();
    const QByteArray address = request.address.toUtf8();
    command({"stop"});
    setFlag(engine::name::kPause, true);
    // What the demuxer and network layer may open inside this media.
    setProperty(engine::name::kDemuxerLavfOptions,
                request.local ? engine::kLocalDemuxerOptions : engine::kNetworkDemuxerOptions);
    setProperty(engine::name::kStreamLavfOptions,
                request.local ? engine::kLocalStreamOptions : engine::kNetworkStreamOptions);
    if (request.fileOptions.isEmpty())
        command({"loadfile", address.constData(), "append"});
    else
        command({"loadfile", address.constData(), "append", request.fileOptions.constData()});
    const int64_t first = 0;
    mpv_set_property_async(handle_, 0, engine::name::kPlaylistPos, MPV_FORMAT_INT64, const_cast<int64_t*>(&first));
    setFlag(engine::name::kPause, false);
    openAskedPlay_ = true;
}

void EnginePlayer::claimSurface(QObject* item)
{
    if (surfaceOwner_ == item) return;
    if (surfaceOwner_) disconnect(surfaceOwner_, &QObject::destroyed, this, nullptr);
    surfaceOwner_ = item;
    // The new owner has no render context yet; opening waits for it.
    surfaceReady_ = false;
    if (item) {
        connect(item, &QObject::destroyed, this, [this] {
            // Its render context goes with it; another item may take over.
            surfaceOwner_ = nullptr;
            surfaceReady_ = false;
            emit surfaceOwnerChanged();
        });
    }
    emit surfaceOwnerChanged();
}

void EnginePlayer::setSurfaceReady(bool ready)
{
    if (!handle_ || surfaceReady_ == ready) return;
    surfaceReady_ = ready;
    if (!ready) return;
    if (pendingOpen_) {
        startOpen(*pendingOpen_);
    } else if (fileActive_) {
        // The previous surface went away while this file played, which ended the video
        // output; select the video track again so it draws on the new surface.
        const QByteArray vid = vid_.isEmpty() || vid_ == "no" ? QByteArray("auto") : vid_;
        setProperty(engine::name::kVid, "no");
        setProperty(engine::name::kVid, vid.constData());
    }
}

// --- commands ---

void EnginePlayer::command(std::initializer_list<const char*> args)
{
    if (starting_) {
        Deferred d{Deferred::Command, {}};
        for (const char* word : args) d.args << QByteArray(word);
        deferred_.push_back(std::move(d));
        return;
    }
    if (!handle_) return;
    std::vector<const char*> argv(args);
    argv.push_back(nullptr);
    mpv_command_async(handle_, 0, argv.data());
}

void EnginePlayer::setProperty(const char* name, const char* value)
{
    if (starting_) return deferred_.push_back(Deferred{Deferred::String, {QByteArray(name), QByteArray(value)}});
    if (!handle_) return;
    const char* v = value;
    mpv_set_property_async(handle_, 0, name, MPV_FORMAT_STRING, &v);
}

void EnginePlayer::setFlag(const char* name, bool value)
{
    if (starting_) return deferred_.push_back(Deferred{Deferred::Flag, {QByteArray(name)}, value ? 1 : 0});
    if (!handle_) return;
    int flag = value ? 1 : 0;
    mpv_set_property_async(handle_, 0, name, MPV_FORMAT_FLAG, &flag);
}

void EnginePlayer::setDouble(const char* name, double value)
{
    if (starting_) return deferred_.push_back(Deferred{Deferred::Double, {QByteArray(name)}, 0, value});
    if (!handle_) return;
    mpv_set_property_async(handle_, 0, name, MPV_FORMAT_DOUBLE, &value);
}

void EnginePlayer::play()
{
    setFlag(engine::name::kPause, false);
}
void EnginePlayer::pause()
{
    setFlag(engine::name::kPause, true);
}
void EnginePlayer::playOrPause()
{
    command({"cycle", engine::name::kPause});
}

void EnginePlayer::seek(std::chrono::microseconds to)
{
    const QByteArray seconds = secondsText(std::max<qint64>(0, to.count())).toLatin1();
    command({"seek", seconds.constData(), "absolute"});
}

void EnginePlayer::seekBy(std::chrono::microseconds offset)
{
    const QByteArray seconds = secondsText(offset.count()).toLatin1();
    command({"seek", seconds.constData(), "relative"});
}

void EnginePlayer::setVolume(double volume)
{
    if (!std::isfinite(volume)) return;
    setDouble(engine::name::kVolume, volume);
}

void EnginePlayer::setSubtitleTrack(const QString& id)
{
    if (!isTrackId(id)) return refuse(QStringLiteral("unknown subtitle track \"%1\"").arg(id.left(40)));
    subtitleId_ = id;
    setProperty(engine::name::kSid, id.toLatin1().constData());
}

void EnginePlayer::setAudioTrack(const QString& id)
{
    if (!isTrackId(id)) return refuse(QStringLiteral("unknown audio track \"%1\"").arg(id.left(40)));
    audioId_ = id;
    setProperty(engine::name::kAid, id.toLatin1().constData());
}

QList<EngineTrack> EnginePlayer::pseudoTracks()
{
    return {EngineTrack{QStringLiteral("auto"), {}, {}}, EngineTrack{QStringLiteral("no"), {}, {}}};
}

EngineTrack EnginePlayer::selected(const QList<EngineTrack>& list, const QString& id) const
{
    for (const EngineTrack& track : list) {
        if (track.id == id) return track;
    }
    return {id, {}, {}};
}

EngineTrack EnginePlayer::selectedSubtitleTrack() const
{
    return selected(subtitleTracks_, subtitleId_);
}
EngineTrack EnginePlayer::selectedAudioTrack() const
{
    return selected(audioTracks_, audioId_);
}

// --- events ---

void EnginePlayer::drainEvents()
{
    drainQueued_.store(false);
    // A handler may dispose the player (a slot reacting to an error); stop then.
    while (handle_) {
        mpv_event* event = mpv_wait_event(handle_, 0);
        if (!event || event->event_id == MPV_EVENT_NONE) break;
        handleEvent(*event);
    }
}

void EnginePlayer::setBuffering(bool buffering)
{
    buffering_ = buffering;
    emit bufferingChanged(buffering);
}

// Each branch copies what it needs from the event before emitting: a slot may dispose
// the player, which frees the event.
void EnginePlayer::handleEvent(const mpv_event& event)
{
    const int error = event.error;
    switch (event.event_id) {
        case MPV_EVENT_PROPERTY_CHANGE:
            handleProperty(static_cast<unsigned>(event.reply_userdata), *static_cast<mpv_event_property*>(event.data));
            break;
        case MPV_EVENT_START_FILE: {
            qCInfo(lcPlayback) << "file started";
            fileActive_ = true;
            endedWithError_ = false;
            lastNetworkLog_.clear();
            const bool askedPlay = openAskedPlay_;
            openAskedPlay_ = false;
            positionUs_ = 0;
            durationUs_ = 0;
            emit positionChanged(0);
            if (!handle_) return;
            emit durationChanged(0);
            if (!handle_) return;
            if (askedPlay) {
                playing_ = true;
                emit playingChanged(true);
                if (!handle_) return;
            }
            setBuffering(true);
            break;
        }
        case MPV_EVENT_END_FILE: {
            fileActive_ = false;
            const auto* end = static_cast<const mpv_event_end_file*>(event.data);
            if (end && end->reason == MPV_END_FILE_REASON_ERROR && end->error < 0) {
                qCWarning(lcPlayback) << "file ended with an error:" << mpv_error_string(end->error);
                QString why = QString::fromUtf8(mpv_error_string(end->error));
                if (!lastNetworkLog_.isEmpty()) why += QStringLiteral(" (") + lastNetworkLog_ + QLatin1Char(')');
                endedWithError_ = true;
                emit errorOccurred(why);
            } else if (end && end->reason == MPV_END_FILE_REASON_EOF) {
                qCInfo(lcPlayback) << "end of stream";
                emit endReached();
            }
            break;
        }
        case MPV_EVENT_LOG_MESSAGE: {
            const auto* message = static_cast<const mpv_event_log_message*>(event.data);
            if (!message) break;
            const bool reported = engine::isReportedLogError(message->prefix, message->log_level, message->text);
            const bool network = engine::isNetworkLogError(message->prefix, message->log_level, message->text);
            const QString prefix = QString::fromUtf8(message->prefix);
            const QString text = QString::fromUtf8(message->text).trimmed();
            if (network) {
                lastNetworkLog_ = text;
                qCInfo(lcPlayback).nospace() << "engine network: " << text;
            }
            if (reported) {
                qCWarning(lcPlayback).nospace() << "engine " << prefix << ": " << text;
                emit errorOccurred(text);
            } else if (engine::isNoSoundLog(message->prefix, message->text)) {
                qCWarning(lcPlayback).nospace() << "engine " << prefix << ": " << text << " (playing on without sound)";
            } else if (network && endedWithError_) {
                // The log can come after the end of the file it explains: it is then the
                // late reason of that failure.
                emit errorOccurred(text);
            }
            break;
        }
        case MPV_EVENT_SHUTDOWN:
            dispose();
            return;
        default:
            break;
    }
    if (handle_ && error < 0) emit errorOccurred(QString::fromUtf8(mpv_error_string(error)));
}

void EnginePlayer::handleProperty(unsigned id, const mpv_event_property& property)
{
    using engine::Prop;
    const bool isFlag = property.format == MPV_FORMAT_FLAG;
    const bool isDouble = property.format == MPV_FORMAT_DOUBLE;
    const int flag = isFlag ? *static_cast<int*>(property.data) : 0;
    const double number = isDouble ? *static_cast<double*>(property.data) : 0.0;

    switch (static_cast<Prop>(id)) {
        case Prop::Pause:
            if (!isFlag) return;
            playing_ = !flag;
            emit playingChanged(playing_);
            return;
        case Prop::PausedForCache:
            if (!isFlag) return;
            setBuffering(flag != 0);
            return;
        case Prop::CoreIdle: {
            if (!isFlag) return;
            const bool idle = flag != 0;
            const std::optional<bool> before = coreIdle_;
            coreIdle_ = idle;
            if (before && *before != idle) setBuffering(idle);
            return;
        }
        case Prop::EofReached: {
            const bool reached = isFlag && flag != 0;
            if (reached == eofReached_) return;
            eofReached_ = reached;
            if (reached) {
                qCInfo(lcPlayback) << "end of stream reached";
                emit endReached();
            }
            return;
        }
        case Prop::TimePos:
            if (!isDouble) return;
            positionUs_ = secondsToUs(number);
            emit positionChanged(positionUs_);
            return;
        case Prop::Duration:
            if (!isDouble) return;
            durationUs_ = secondsToUs(number);
            emit durationChanged(durationUs_);
            return;
        case Prop::Volume:
            if (!isDouble) return;
            volume_ = number;
            emit volumeChanged(volume_);
            return;
        case Prop::SubText: {
            QString text;
            if (property.format == MPV_FORMAT_STRING) text = QString::fromUtf8(*static_cast<char**>(property.data));
            if (text == subText_) return;
            subText_ = text;
            emit subTextChanged(subText_);
            return;
        }
        case Prop::Playlist: {
            QStringList entries;
            if (property.format == MPV_FORMAT_NODE) {
                const auto* node = static_cast<const mpv_node*>(property.data);
                if (node->format == MPV_FORMAT_NODE_ARRAY && node->u.list) {
                    for (int i = 0; i < node->u.list->num; ++i)
                        entries << nodeText(mapValue(node->u.list->values[i], "filename"));
                }
            }
            if (entries == playlist_) return;
            playlist_ = entries;
            emit playlistChanged();
            return;
        }
        case Prop::TrackList: {
            QList<EngineTrack> subtitles = pseudoTracks();
            QList<EngineTrack> audio = pseudoTracks();
            if (property.format == MPV_FORMAT_NODE) {
                const auto* node = static_cast<const mpv_node*>(property.data);
                if (node->format == MPV_FORMAT_NODE_ARRAY && node->u.list) {
                    for (int i = 0; i < node->u.list->num; ++i) {
                        const mpv_node& entry = node->u.list->values[i];
                        const mpv_node* trackId = mapValue(entry, "id");
                        if (!trackId || trackId->format != MPV_FORMAT_INT64) continue;
                        const QString type = nodeText(mapValue(entry, "type"));
                        EngineTrack track{QString::number(trackId->u.int64), nodeText(mapValue(entry, "title")),
                                          nodeText(mapValue(entry, "lang"))};
                        if (type == QLatin1String("sub"))
                            subtitles << track;
                        else if (type == QLatin1String("audio"))
                            audio << track;
                    }
                }
            }
            if (subtitles == subtitleTracks_ && audio == audioTracks_) return;
            subtitleTracks_ = subtitles;
            audioTracks_ = audio;
            emit tracksChanged();
            return;
        }
        case Prop::Vid:
            vid_ =
                property.format == MPV_FORMAT_STRING ? QByteArray(*static_cast<char**>(property.data)) : QByteArray();
            return;
        default:
            // Observed for the engine's state but not turned into a stream.
            return;
    }
}
