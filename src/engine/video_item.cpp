#include "engine/video_item.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <QTimer>
#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <condition_variable>
#include <new>
#include <mutex>
#include <thread>
#include <vector>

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

// Frees a render context (if any): the engine calls no more after this, and the item is
// told that the drawing of `source` has no surface now.
void freeRenderContext(mpv_render_context*& context, SurfaceLink& link, mpv_handle* source)
{
    if (!context) return;
    mpv_render_context_set_update_callback(context, nullptr, nullptr);
    mpv_render_context_free(context);
    context = nullptr;
    link.renderContext(reinterpret_cast<quintptr>(source), false);
}

// The extra client only keeps the core alive; it reads no events.
void silence(mpv_handle* client)
{
    for (int id = MPV_EVENT_SHUTDOWN; id <= MPV_EVENT_HOOK; ++id)
        mpv_request_event(client, static_cast<mpv_event_id>(id), 0);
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
        freeRenderContext(context_, *link_, coreSource_);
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

// The same drawing for a window without OpenGL (the software scene graph): the engine
// draws each frame into memory on a thread of this surface's own, and the item shows the
// last finished picture. The conversion and scaling cost CPU time, but the window repaints
// only the video's rectangle, where a software OpenGL driver redraws the whole window for
// every frame.
class SoftwareSurface : public std::enable_shared_from_this<SoftwareSurface> {
public:
    explicit SoftwareSurface(std::shared_ptr<SurfaceLink> link) : link_(std::move(link)) {}

    void start()
    {
        std::thread([self = shared_from_this()] { self->run(); }).detach();
    }

    // The item is gone: the thread frees the render context, lets go of its client and
    // ends. Until it has, the program's way out counts it as a teardown still pending.
    void stop()
    {
        std::lock_guard lock(mutex_);
        hold_ = std::make_unique<StartHold>();
        quit_ = true;
        changed_.notify_one();
    }

    // With the UI thread blocked (the scene graph's sync): the player drawn from now on.
    // `client` is a reference of our own to its core, owned by the surface from here.
    void follow(mpv_handle* source, mpv_handle* client)
    {
        std::lock_guard lock(mutex_);
        if (nextClient_) retireHandle(nextClient_, Teardown::Destroy);
        nextSource_ = source;
        nextClient_ = client;
        switchPending_ = true;
        changed_.notify_one();
    }

    void resize(QSize size)
    {
        std::lock_guard lock(mutex_);
        if (size == size_) return;
        size_ = size;
        resized_ = true;
        changed_.notify_one();
    }

    // The picture finished since the last call, if any (a null image: nothing to show).
    bool takeFrame(QImage& out)
    {
        std::lock_guard lock(mutex_);
        if (!fresh_) return false;
        fresh_ = false;
        out = std::move(latest_);
        latest_ = QImage();
        return true;
    }

private:
    static void onUpdate(void* self)
    {
        auto* surface = static_cast<SoftwareSurface*>(self);
        std::lock_guard lock(surface->mutex_);
        surface->wake_ = true;
        surface->changed_.notify_one();
    }

    void run()
    {
        bool retry = false;
        for (;;) {
            std::unique_lock lock(mutex_);
            const auto ready = [this] { return quit_ || switchPending_ || wake_ || resized_; };
            if (retry)
                changed_.wait_for(lock, std::chrono::milliseconds(50), ready);
            else
                changed_.wait(lock, ready);
            if (quit_) break;
            const bool switching = std::exchange(switchPending_, false);
            mpv_handle* source = nextSource_;
            mpv_handle* client = std::exchange(nextClient_, nullptr);
            const bool woken = std::exchange(wake_, false);
            const bool resized = std::exchange(resized_, false);
            const QSize size = size_;
            lock.unlock();

            if (switching) {
                releaseContext();
                core_ = client;
                coreSource_ = source;
                publish(QImage(), false);
            }
            // A context made now looks for a frame at once: the engine may have asked for
            // one before the context had its update call, and would wait for that frame to
            // be drawn for ever (playback stood still after a hand-over that had to retry).
            const bool made = core_ && !context_ && createContext();
            retry = core_ && !context_;
            if (context_ && (woken || resized || switching || made)) draw(size, resized);
        }
        releaseContext();
        std::unique_lock lock(mutex_);
        if (nextClient_) retireHandle(std::exchange(nextClient_, nullptr), Teardown::Destroy);
        std::unique_ptr<StartHold> hold = std::move(hold_);
        lock.unlock();
        // `hold` ends here, after the last handle was handed over.
    }

    bool createContext()
    {
        const char* api = MPV_RENDER_API_TYPE_SW;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(api)},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        // Another surface may still hold the player (the full-screen player taking over from
        // the preview); the loop tries again 50 ms later.
        if (mpv_render_context_create(&context_, core_, params) < 0) {
            context_ = nullptr;
            return false;
        }
        mpv_render_context_set_update_callback(context_, &SoftwareSurface::onUpdate, this);
        link_->renderContext(reinterpret_cast<quintptr>(coreSource_), true);
        return true;
    }

    void releaseContext()
    {
        freeRenderContext(context_, *link_, coreSource_);
        if (core_) retireHandle(std::exchange(core_, nullptr), Teardown::Destroy);
        coreSource_ = nullptr;
    }

    // A picture of `size` nobody else holds any more (the scene graph keeps the one it
    // shows until the next), so a playing video allocates nothing per frame.
    QImage freeBuffer(QSize size)
    {
        for (QImage& buffer : buffers_)
            if (buffer.size() == size && buffer.isDetached()) return buffer;
        // Lines and the start on 64 bytes, as the engine's converter wants them.
        const qsizetype stride = (qsizetype(size.width()) * 4 + 63) / 64 * 64;
        void* memory =
            ::operator new(std::size_t(stride) * std::size_t(size.height()), std::align_val_t(64), std::nothrow);
        if (!memory) return QImage();
        QImage buffer(
            static_cast<uchar*>(memory), size.width(), size.height(), stride, QImage::Format_RGB32,
            [](void* data) { ::operator delete(data, std::align_val_t(64)); }, memory);
        std::erase_if(buffers_, [size](const QImage& b) { return b.size() != size; });
        if (buffers_.size() >= 3) buffers_.erase(buffers_.begin());
        buffers_.push_back(buffer);
        return buffer;
    }

    void draw(QSize size, bool redraw)
    {
        const uint64_t flags = mpv_render_context_update(context_);
        const bool newFrame = flags & MPV_RENDER_UPDATE_FRAME;
        if ((!newFrame && !redraw) || size.isEmpty()) return;
        QImage target = freeBuffer(size);
        if (target.isNull()) return;
        int dimensions[2] = {size.width(), size.height()};
        // Format_RGB32 is 0xffRRGGBB in native order.
        const char* format = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "bgr0" : "0rgb";
        std::size_t stride = std::size_t(target.bytesPerLine());
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SW_SIZE, dimensions},
            {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>(format)},
            {MPV_RENDER_PARAM_SW_STRIDE, &stride},
            {MPV_RENDER_PARAM_SW_POINTER, const_cast<uchar*>(target.constBits())},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        // constBits: the buffer is shared with the pool, and bits() would copy it.
        if (mpv_render_context_render(context_, params) < 0) return;
        // The engine leaves the fourth byte undefined (often 0); the painter reads it as
        // alpha, and a picture with alpha 0 shows as nothing.
        auto* row = const_cast<uchar*>(target.constBits());
        for (int y = 0; y < size.height(); ++y, row += stride) {
            auto* pixel = reinterpret_cast<quint32*>(row);
            for (int x = 0; x < size.width(); ++x) pixel[x] |= 0xff000000u;
        }
        publish(std::move(target), newFrame);
    }

    void publish(QImage picture, bool newFrame)
    {
        {
            std::lock_guard lock(mutex_);
            latest_ = std::move(picture);
            fresh_ = true;
        }
        link_->requestUpdate();
        if (newFrame) link_->frame();
    }

    std::shared_ptr<SurfaceLink> link_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_.
    bool quit_ = false;
    bool wake_ = false;
    bool resized_ = false;
    bool switchPending_ = false;
    mpv_handle* nextSource_ = nullptr;
    mpv_handle* nextClient_ = nullptr;
    QSize size_;
    QImage latest_;
    bool fresh_ = false;
    std::unique_ptr<StartHold> hold_;
    // The surface's thread only.
    mpv_handle* core_ = nullptr;
    mpv_handle* coreSource_ = nullptr;
    mpv_render_context* context_ = nullptr;
    std::vector<QImage> buffers_;
};
}  // namespace engine

VideoItem::VideoItem(QQuickItem* parent)
    : QQuickFramebufferObject(parent), link_(std::make_shared<engine::SurfaceLink>())
{
    link_->item = this;
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &VideoItem::onApplicationState);
}

VideoItem::~VideoItem()
{
    if (soft_) soft_->stop();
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

QSGNode* VideoItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData* data)
{
    QQuickWindow* win = window();
    if (!win || win->rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
        return QQuickFramebufferObject::updatePaintNode(old, data);

    // The scene graph's sync: the UI thread is blocked, so the player can be read.
    if (!soft_) {
        soft_ = std::make_shared<engine::SoftwareSurface>(link_);
        soft_->start();
    }
    EnginePlayer* player = activePlayer();
    mpv_handle* wanted = player ? player->handle() : nullptr;
    if (wanted != softSource_) {
        softSource_ = wanted;
        mpv_handle* client = wanted ? mpv_create_client(wanted, "video-item") : nullptr;
        if (client) engine::silence(client);
        soft_->follow(wanted, client);
    }
    const qreal ratio = win->effectiveDevicePixelRatio();
    soft_->resize(QSize(qRound(width() * ratio), qRound(height() * ratio)));

    // Black behind the picture (and instead of it, before the first one).
    auto* root = static_cast<QSGRectangleNode*>(old);
    if (!root) {
        root = win->createRectangleNode();
        root->setColor(Qt::black);
    }
    root->setRect(boundingRect());
    auto* picture = static_cast<QSGImageNode*>(root->firstChild());
    QImage frame;
    if (soft_->takeFrame(frame)) {
        if (frame.isNull()) {
            delete picture;
            picture = nullptr;
        } else {
            QSGTexture* texture = win->createTextureFromImage(frame);
            if (picture) {
                picture->setTexture(texture);
            } else {
                // Complete before it joins the tree: the software renderer reads the
                // texture of an image node as soon as it is added.
                picture = win->createImageNode();
                picture->setOwnsTexture(true);
                picture->setTexture(texture);
                picture->setRect(boundingRect());
                root->appendChildNode(picture);
            }
        }
    }
    if (picture) picture->setRect(boundingRect());
    return root;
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
