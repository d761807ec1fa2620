#include "app/startup.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <cstdio>

#include "images/net_images_setup.h"
#include <QQmlError>
#include <QQuickWindow>
#include <QThread>
#include <QCoroFuture>
#include <QtConcurrent>

#include "app/registry_setup.h"
#include "app/screen_setup.h"
#include "blocs/content/content_bloc.h"
#include "box_store/box_store.h"
#include "core/app_settings.h"
#include "core/dot_env.h"
#include "core/globals.h"
#include "core/logging.h"
#include "core/memory_budget.h"
#include "core/service_registry.h"
#include "engine/engine_init.h"
#include "engine/engine_teardown.h"
#include "platform/data_folder.h"
#include "platform/window_control.h"
#include "repositories/storage_repository.h"
#include "ui/app_root.h"
#include "ui/input/keys_over_pointer.h"
#include "ui/ui_tools.h"

QString configurationPath()
{
    const QString overridden = qEnvironmentVariable("TAVLO_ENV_FILE");
    return overridden.isEmpty() ? QStringLiteral(":/config/app.env") : overridden;
}

QString loadConfiguration(const QString& path)
{
    const DotEnvResult env = loadDotEnvFile(path);
    if (!env.ok()) return env.error;
    // Absent keys: no backend address (the offline path), and the text "null" for the
    // other two, as a missing value prints.
    apiBaseUrl = env.values.value(QStringLiteral("API_URL"));
    tmdbApiKey = env.values.value(QStringLiteral("TMDB_KEY"), QStringLiteral("null"));
    appVersion = env.values.value(QStringLiteral("APP_VERSION"), QStringLiteral("null"));
    AppSettings::instance().apply(env.values);
    return {};
}

namespace {

// What the records of a loaded catalogue take, each with its text, index entry and list
// row (as `catalog_cold memory` measures them).
qint64 catalogueBytes(qsizetype movies, qsizetype series, qsizetype channels)
{
    return qint64(movies) * 653 + qint64(series) * 843 + qint64(channels) * 513;
}

void loadFonts()
{
    for (const char* weight : {"Thin", "Light", "Regular", "Medium", "Bold"})
        QFontDatabase::addApplicationFont(QStringLiteral(":/assets/fonts/Roboto-%1.ttf").arg(QLatin1String(weight)));
    QFont font;
    font.setFamilies(UiTools::fontFamilies());  // Roboto, then fonts for every other script
    QGuiApplication::setFont(font);
}

}  // namespace

QCoro::Task<QString> startApp(QQmlApplicationEngine& engine, platform::WindowControl& window,
                              std::unique_ptr<AppRoot>& root, std::function<void()> beforeWindow)
{
    appType = QStringLiteral("windows");
    // A log that cannot be written leaves logging off; the program still starts.
    if (const QString logError = initRootLogger(); !logError.isEmpty())
        std::fprintf(stderr, "Tavlo: %s\n", logError.toLocal8Bit().constData());
    co_await setUpRegistry();

    localDataPath = platform::localDataFolder();
    if (!platform::createFolder(localDataPath))
        co_return QStringLiteral("cannot create the data folder %1").arg(localDataPath);
    boxstore::BoxStore::instance().setFolder(localDataPath.toStdString());

    StorageRepository* storage = service<StorageRepository>();
    if (!co_await storage->initCoreStorage()) {
        qCWarning(lcStorage) << "core box:" << storage->lastError();
        co_return storage->lastError();
    }

    if (const QString engineError = prepareEngine(); !engineError.isEmpty()) co_return engineError;
    // The probe player starts on a worker; the window is not up yet, but the event loop
    // keeps running meanwhile.
    auto probing = QtConcurrent::run(&probeEngine);
    if (const QString engineError = co_await probing; !engineError.isEmpty()) co_return engineError;

    if (const QString configError = loadConfiguration(configurationPath()); !configError.isEmpty())
        co_return configError;

    QStringList qmlErrors;
    auto collect = QObject::connect(&engine, &QQmlEngine::warnings, [&qmlErrors](const QList<QQmlError>& list) {
        for (const QQmlError& e : list) qmlErrors << e.toString();
    });
    // The app root places the state containers and owns the routes and dialogs; the view
    // receives it as its `app` property.
    root = std::make_unique<AppRoot>();
    setUpScreens(*root);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Every picture from the network goes through one pipeline with its disk cache in
    // the data folder; its decoded pictures share the program's memory budget with the
    // catalogue.
    // The budget is shared by the pipeline and every picture it decoded, so it lives as long
    // as the last of them.
    const auto budget = std::make_shared<MemoryBudget>(AppSettings::instance().memoryBudgetBytes);
    images::ImagePipelineSettings pictures;
    pictures.cacheFolder = localDataPath + QStringLiteral("/image-cache");
    pictures.budget = budget;
    const std::shared_ptr<images::ImagePipeline> pipeline = images::installNetImages(engine, std::move(pictures));
    // The catalogue's records count toward the same budget: a larger catalogue leaves the
    // pictures less. Reported on every change of the content state (counting three list
    // sizes), and the pictures make room at once.
    QObject::connect(root->content(), &BlocBase::stateChanged, root.get(),
                     [content = root->content(), pipeline = std::weak_ptr(pipeline), budget] {
                         const ContentState& state = content->state();
                         const qint64 bytes =
                             catalogueBytes(state.movies.size(), state.series.size(), state.channels.size());
                         if (bytes == budget->catalogueBytes()) return;
                         budget->setCatalogueBytes(bytes);
                         if (auto p = pipeline.lock()) p->memoryCache().trim();
                     });
    engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(root.get())}});
    if (beforeWindow) beforeWindow();
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tavlo/Main.qml")));
    // No file selectors: the program ships one set of QML files and pictures. The selector
    // the engine sets up on its first load looks in the resources and on disk for
    // "+selector" variants of every address it resolves, which is every picture source of
    // every list row a view makes (a tenth of the UI thread's time when a list's rows change).
    for (QQmlAbstractUrlInterceptor* interceptor : engine.urlInterceptors()) engine.removeUrlInterceptor(interceptor);
    QObject::disconnect(collect);
    auto* view = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!view)
        co_return QStringLiteral("the user interface could not be loaded: ") + qmlErrors.join(QStringLiteral("; "));
    new KeysOverPointer(view);  // a key ends a resting pointer's hover
    window.attach(view);
    window.setResizable(false);
    window.setSize(QSize(1280, 720));
    window.setTitle(QStringLiteral("Tavlo"));
    window.center();

    loadFonts();
    root->start();
    view->show();
    co_return QString();
}

void quitApp(int code)
{
    QCoreApplication::exit(code);
}

ShutdownResult shutDownApp(std::unique_ptr<QQmlApplicationEngine>& view, std::unique_ptr<AppRoot>& root,
                           std::chrono::milliseconds engineWait)
{
    ShutdownResult result;
    // Whatever way the program ends, the screens save first (a playing movie's position),
    // so those writes are queued before the boxes are closed below.
    if (root) root->saveBeforeExit();
    // Windows hidden before they go. The software scene graph's render thread, told to stop
    // while it is between two frames of a shown window, goes back to sleep without noticing,
    // and the window's destructor waits for it for ever. A hidden window is let go of at
    // once (the hide waits for that), the thread sleeps, and the stop then wakes it.
    if (view) {
        bool hidden = false;
        for (QObject* object : view->rootObjects()) {
            auto* window = qobject_cast<QQuickWindow*>(object);
            if (window && window->isVisible()) {
                window->hide();
                hidden = true;
            }
        }
        if (hidden) QThread::msleep(20);
    }
    // The items first: they point at the view-models and draw the players.
    view.reset();
    root.reset();
    // View-models and players deleted later than their screens.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ServiceRegistry::instance().shutDown();
    const boxstore::WriteResult closed = boxstore::BoxStore::instance().closeAll();
    if (!closed.ok()) {
        result.boxErrors = QString::fromStdString(closed.error);
        qCWarning(lcStorage) << "boxes not brought up to date at exit:" << result.boxErrors;
    }
    result.enginesEnded = engine::waitForTeardowns(engineWait);
    if (!result.enginesEnded)
        qCWarning(lcPlayback) << "engine cores still ending at exit:" << engine::teardownStats().pending;
    qCInfo(lcUi) << "shut down";
    return result;
}
