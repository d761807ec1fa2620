// engine-demo: plays a local file or an http(s) stream in a 1280x720 window with the
// subtitle overlay, the way the player screens do.
//
//   engine-demo MEDIA [--screenshot FILE.png] [--after MS] [--live]
//
// With --screenshot the window is saved after MS milliseconds of playback (default
// 3000) and the program ends.
#include <QEventLoop>
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <mpv/client.h>

#include <clocale>
#include <cstdio>

#include "engine/engine_player.h"
#include "engine/scene_graph_choice.h"
#include "engine/subtitle_style.h"
#include "engine/video_item.h"

Q_IMPORT_QML_PLUGIN(Tavlo_EnginePlugin)

namespace {

// Reads an engine property as text, or "?" when there is no handle or the property has no value.
QString engineValue(const EnginePlayer& player, const char* name)
{
    char* value = player.handle() ? mpv_get_property_string(player.handle(), name) : nullptr;
    const QString text = value ? QString::fromUtf8(value) : QStringLiteral("?");
    mpv_free(value);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    engine::chooseSceneGraph();
    // Set before the player below is created.
    std::setlocale(LC_NUMERIC, "C");

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("media"), QStringLiteral("a file path or an http(s) address"));
    parser.addOption(
        {QStringLiteral("screenshot"), QStringLiteral("save the window to FILE and quit"), QStringLiteral("file")});
    parser.addOption({QStringLiteral("after"), QStringLiteral("milliseconds of playback before the screenshot"),
                      QStringLiteral("ms"), QStringLiteral("3000")});
    parser.addOption({QStringLiteral("live"), QStringLiteral("use the live player's subtitle margins")});
    parser.addOption({QStringLiteral("ao"), QStringLiteral("audio output driver"), QStringLiteral("driver")});
    parser.process(app);
    // Exactly one media argument is accepted; otherwise help is shown and the exit code is 2.
    if (parser.positionalArguments().size() != 1) parser.showHelp(2);
    const QString media = parser.positionalArguments().first();

    // An empty audio driver when --ao is not given.
    EnginePlayer player(EngineConfig{parser.value(QStringLiteral("ao"))});
    // Start-up may still be under way; waiting for started before isValid keeps a starting player
    // from being taken as a failed one.
    if (player.isStarting()) {
        QEventLoop started;
        QObject::connect(&player, &EnginePlayer::started, &started, &QEventLoop::quit);
        started.exec();
    }
    if (!player.isValid()) {
        std::fprintf(stderr, "engine-demo: %s\n", qPrintable(player.setupError()));
        return 1;
    }
    // Engine errors are printed but do not end the program.
    QObject::connect(&player, &EnginePlayer::errorOccurred,
                     [](const QString& e) { std::fprintf(stderr, "engine-demo: error: %s\n", qPrintable(e)); });

    QQuickWindow window;
    window.setTitle(QStringLiteral("engine-demo"));
    window.setColor(Qt::black);
    window.resize(1280, 720);

    // Parented to the window's content item, which owns it.
    auto* video = new VideoItem(window.contentItem());
    video->setSize(QSizeF(1280, 720));
    video->setPlayer(&player);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    // Inline QML that relies on the statically imported engine plugin and the qrc import path
    // above.
    component.setData("import Tavlo.Engine\nSubtitleOverlay {}", QUrl());
    QObject* overlay = component.create();
    if (!overlay) {
        std::fprintf(stderr, "engine-demo: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    auto* overlayItem = qobject_cast<QQuickItem*>(overlay);
    // Only a visual parent: the overlay has no QObject parent, hence the explicit delete after the
    // loop.
    overlayItem->setParentItem(window.contentItem());
    overlayItem->setSize(QSizeF(1280, 720));
    const SubtitlePreferences preferences;
    // --live picks the live player's style, otherwise the movie player's, both built from default
    // preferences.
    overlay->setProperty("style", QVariant::fromValue(parser.isSet(QStringLiteral("live"))
                                                          ? SubtitleStyle::forLivePlayer(preferences)
                                                          : SubtitleStyle::forMoviePlayer(preferences)));
    overlay->setProperty("player", QVariant::fromValue(&player));

    window.show();
    if (media.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        media.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        player.openStream(media);
    else
        player.openFile(media);

    const QString screenshot = parser.value(QStringLiteral("screenshot"));
    if (!screenshot.isEmpty()) {
        // A value that is not a number gives 0, which takes the picture right at the first
        // position.
        const int after = parser.value(QStringLiteral("after")).toInt();
        // Count from the first moment of playback, not from start-up.
        static bool started = false;
        QObject::connect(&player, &EnginePlayer::positionChanged, &app, [&, after, screenshot](qint64 us) {
            // Only the first positive position arms the timer; the static flag makes every later
            // update a no-op.
            if (started || us <= 0) return;
            started = true;
            // With the default 3000 the window is grabbed about 3 s into playback.
            QTimer::singleShot(after, &app, [&, screenshot] {
                const bool saved = window.grabWindow().save(screenshot);
                std::printf("engine-demo: %s %s at %.2f s, %d frames drawn, %s dropped, subtitle \"%s\"\n",
                            saved ? "saved" : "could not save", qPrintable(screenshot), player.positionUs() / 1e6,
                            video->framesRendered(), qPrintable(engineValue(player, "frame-drop-count")),
                            qPrintable(player.subText()));
                // Exit code 0 when the PNG was written, 1 otherwise.
                QCoreApplication::exit(saved ? 0 : 1);
            });
        });
        // A watchdog counted from start-up, 23000 ms by default; if no positive position arrives
        // in that time the program fails with 1.
        QTimer::singleShot(after + 20000, &app, [] {
            std::fprintf(stderr, "engine-demo: playback did not start\n");
            QCoreApplication::exit(1);
        });
    }
    const int rc = app.exec();
    // Deleted here, while the player and window it refers to still exist.
    delete overlay;
    return rc;
}
