#include "engine/video_item.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <QTimer>
#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <mutex>

#include "engine/engine_teardown.h"

namespace engine {

// Shared by the item (UI thread) and its renderer (render thread, and libmpv's thread
// through the update callback). It only ever posts queued calls to the item, and only
// while the item exists.
struct SurfaceLink {
    std::mutex mutex;
    VideoItem* item = nullptr;

    void requestUpdate()
    {
        std::lock_guard lock(mutex);
        if (item) QMetaObject::invokeMethod(item, &QQuickItem::update, Qt::QueuedConnection);
    }
    void renderContext(quintptr core, bool ready)
    {
        std::lock_guard lock(mutex);
        if (item) {
            VideoItem* target = item;
            QMetaObject::invokeMethod(
                item, [target, core, ready] { target->onRenderContext(core, ready); }, Qt::QueuedConnection);
        }
    }
    void frame()
    {
        std::lock_guard lock(mutex);
        if (item) {
            VideoItem* target = item;
            QMetaObject::invokeMethod(
                item, [target] { target->onFrame(); }, Qt::QueuedConnection);
        }
    }
};

namespace {

void* procAddress(void*, const char* name)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

// libmpv's thread: only posts.
void onMpvUpdate(void* link)
{
    static_cast<SurfaceLink*>(link)->requestUpdate();
}

class MpvRenderer : public QQuickFramebufferObject::Renderer {
public:
    explicit MpvRenderer(std::shared_ptr<SurfaceLink> link) : link_(std::move(link)) {}

    ~MpvRenderer() override
    {
        // Runs on the render thread with its context current.
        releaseContext();
        retireHandle(nextCore_, Teardown::Destroy);
    }

    QOpenGLFramebufferObject* createFramebufferObject(const QSize& size) override
    {
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
        return new QOpenGLFramebufferObject(size, format);
    }

    // The UI thread is blocked here, so the item and its player can be read.
    void synchronize(QQuickFramebufferObject* item) override
    {
        EnginePlayer* player = static_cast<VideoItem*>(item)->activePlayer();
        mpv_handle* wanted = player ? player->handle() : nullptr;
        if (wanted == source_) return;
        source_ = wanted;
        // Never destroyed here: once the player is disposed our reference may be the
        // core's last, and its end would hold the UI thread (blocked in this call).
        retireHandle(nextCore_, Teardown::Destroy);
        // A reference of our own, so the core outlives the render context.
        nextCore_ = wanted ? mpv_create_client(wanted, "video-item") : nullptr;
        if (nextCore_) silence(nextCore_);
        switchPending_ = true;
    }

    void render() override
    {
        if (switchPending_) {
            switchPending_ = false;
            releaseContext();
            core_ = nextCore_;
            nextCore_ = nullptr;
        }
        if (core_ && !context_) createContext();

        QOpenGLFramebufferObject* fbo = framebufferObject();
        if (!context_) {
            fbo->bind();
            QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
            gl->glClearColor(0, 0, 0, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
            fbo->release();
            QQuickOpenGLUtils::resetOpenGLState();
            return;
        }
        const uint64_t flags = mpv_render_context_update(context_);
        mpv_opengl_fbo target{static_cast<int>(fbo->handle()), fbo->width(), fbo->height(), 0};
        int flipY = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &target},
            {MPV_RENDER_PARAM_FLIP_Y, &flipY},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(context_, params);
        QQuickOpenGLUtils::resetOpenGLState();
        if (flags & MPV_RENDER_UPDATE_FRAME) link_->frame();
    }

private:
    // The extra client only keeps the core alive; it reads no events.
    static void silence(mpv_handle* client)
    {
        for (int id = MPV_EVENT_SHUTDOWN; id <= MPV_EVENT_HOOK; ++id)
            mpv_request_event(client, static_cast<mpv_event_id>(id), 0);
    }

    void createContext()
    {
        mpv_opengl_init_params gl{&procAddress, nullptr};
        const char* api = MPV_RENDER_API_TYPE_OPENGL;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(api)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_create(&context_, core_, params) < 0) {
            // Another surface may still hold the player; try again shortly.
            context_ = nullptr;
            retryLater();
            return;
        }
        mpv_render_context_set_update_callback(context_, &onMpvUpdate, link_.get());
        link_->renderContext(reinterpret_cast<quintptr>(source_), true);
    }

    void retryLater()
    {
        std::lock_guard lock(link_->mutex);
        if (VideoItem* item = link_->item)
            QMetaObject::invokeMethod(
                item, [item] { QTimer::singleShot(200, item, &QQuickItem::update); }, Qt::QueuedConnection);
    }

    void releaseContext()
    {
        if (context_) {
            mpv_render_context_set_update_callback(context_, nullptr, nullptr);
            mpv_render_context_free(context_);
            context_ = nullptr;
            link_->renderContext(reinterpret_cast<quintptr>(coreSource_), false);
        }
        if (core_) {
            // When the player was disposed this is the last reference and ends the core,
            // which may take seconds (a stream still opening): a worker waits for that,
            // not the render thread. The render context is already freed.
            retireHandle(core_, Teardown::Destroy);
            core_ = nullptr;
        }
        coreSource_ = source_;
    }

    std::shared_ptr<SurfaceLink> link_;
    mpv_handle* source_ = nullptr;      // the player's handle this renderer follows (identity only)
    mpv_handle* coreSource_ = nullptr;  // the player's handle core_ belongs to
    mpv_handle* core_ = nullptr;        // our client of the drawn core
    mpv_handle* nextCore_ = nullptr;    // taken in synchronize, installed in render
    mpv_render_context* context_ = nullptr;
    bool switchPending_ = false;
};

}  // namespace
}  // namespace engine

VideoItem::VideoItem(QQuickItem* parent)
    : QQuickFramebufferObject(parent), link_(std::make_shared<engine::SurfaceLink>())
{
    link_->item = this;
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &VideoItem::onApplicationState);
}

VideoItem::~VideoItem()
{
    // The player hands the drawing to another item when this one is gone; this one must
    // not answer that any more.
    if (player_) disconnect(player_, nullptr, this, nullptr);
    std::lock_guard lock(link_->mutex);
    link_->item = nullptr;
}

void VideoItem::setPlayer(EnginePlayer* player)
{
    if (player_ == player) return;
    if (player_) disconnect(player_, nullptr, this, nullptr);
    player_ = player;
    if (player_) {
        connect(player_, &EnginePlayer::surfaceOwnerChanged, this, &VideoItem::onSurfaceOwnerChanged);
        connect(player_, &EnginePlayer::disposed, this, &QQuickItem::update);
        // A player still starting has no core to draw yet; the next frame takes it.
        connect(player_, &EnginePlayer::started, this, &QQuickItem::update);
        connect(player_, &QObject::destroyed, this, &QQuickItem::update);
        if (isVisible()) player_->claimSurface(this);
    }
    emit playerChanged();
    update();
}

EnginePlayer* VideoItem::activePlayer() const
{
    if (!player_ || player_->isDisposed() || player_->surfaceOwner() != this) return nullptr;
    return player_.data();
}

QQuickFramebufferObject::Renderer* VideoItem::createRenderer() const
{
    return new engine::MpvRenderer(link_);
}

void VideoItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickFramebufferObject::itemChange(change, value);
    if (change == ItemVisibleHasChanged && value.boolValue && player_) player_->claimSurface(this);
}

void VideoItem::onRenderContext(quintptr core, bool ready)
{
    // Only the owner's context counts: an item that lost the player frees its context later.
    if (player_ && player_->surfaceOwner() == this && reinterpret_cast<quintptr>(player_->handle()) == core)
        player_->setSurfaceReady(ready);
}

void VideoItem::onSurfaceOwnerChanged()
{
    // The drawing item went away: a visible item showing the same player takes over.
    if (player_ && !player_->surfaceOwner() && isVisible()) player_->claimSurface(this);
    update();
}

void VideoItem::onFrame()
{
    ++framesRendered_;
    emit frameRendered();
}

void VideoItem::onApplicationState(Qt::ApplicationState state)
{
    // Sent to the background: pause, and do not resume by ourselves.
    if ((state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden) && activePlayer()) player_->pause();
}
