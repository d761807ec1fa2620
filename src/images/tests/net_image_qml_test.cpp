// QML's Image and NetPicture through the "net" provider: the requested size, addresses
// with their own query strings, the placeholder, and requests dropped by QML.
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include "images/net_images_setup.h"
#include "images/tests/picture_server.h"

// Links in the statically built QML plugin, so that the "import Tavlo.Images" that create()
// prepends to every component can be resolved.
Q_IMPORT_QML_PLUGIN(Tavlo_ImagesPlugin)

using namespace images;

namespace {

// Each test gets its own temporary folder, loopback picture server, QML engine and image pipeline.
// Members are destroyed in reverse order, so the engine and pipeline go before the server, and the
// folder holding the disk cache goes last.
class NetImageQml : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        ImagePipelineSettings settings;
        // The disk cache lives inside the temporary folder, so every test starts with an empty
        // cache.
        settings.cacheFolder = dir.path() + QStringLiteral("/image-cache");
        // The pipeline is kept so that tests can read its stats and reach its fetcher.
        pipeline = installNetImages(engine, settings);
        // An 8 x 8 gray file that NetPicture can show instead of a picture. QImage::save picks PNG
        // from the suffix.
        placeholder = QUrl::fromLocalFile(dir.path() + QStringLiteral("/placeholder.png"));
        QImage dot(8, 8, QImage::Format_RGB32);
        dot.fill(Qt::gray);
        dot.save(placeholder.toLocalFile());
    }

    // The item made from `qml` (its root), or null with the errors printed.
    std::unique_ptr<QObject> create(const QByteArray& qml, const QVariantMap& properties = {})
    {
        QQmlComponent component(&engine);
        // Each component gets its own file address, Test1.qml, Test2.qml and so on, in the
        // temporary folder.
        component.setData("import QtQuick\nimport Tavlo.Images\n" + qml,
                          QUrl::fromLocalFile(dir.path() + QStringLiteral("/Test%1.qml").arg(++made)));
        if (!component.isReady()) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        // Initial properties are set before the component completes, which QML's required
        // properties such as `address` need.
        std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
        if (!object) ADD_FAILURE() << component.errorString().toStdString();
        return object;
    }

    static int status(QObject* image) { return image->property("status").toInt(); }
    // Waiting for either end state lets a failed load end the wait early instead of running into
    // the timeout.
    static bool settled(QObject* image) { return status(image) == 1 || status(image) == 3; }  // Ready, Error

    QTemporaryDir dir;
    PictureServer server;
    QQmlEngine engine;
    std::shared_ptr<ImagePipeline> pipeline;
    QUrl placeholder;
    int made = 0;
};

}  // namespace

TEST_F(NetImageQml, ImageIsDecodedAtItsSourceSize)
{
    // An address with a query string of its own, percent signs and non-ASCII text.
    const QString path = QStringLiteral("/png/600x900/poster");
    const QString query = QStringLiteral("?id=7&name=caf%C3%A9%20noir&sig=a%2Bb");
    // The server makes a 600 x 900 picture, and each source asks for a 150 x 150 box. Fit scales
    // by 150/900, giving 100 x 150. Cover scales by 150/600, giving 150 x 225. Round covers the
    // box and then crops to 150 x 150. The encodeURIComponent form shows that the plain provider
    // address works the same as NetImage.url.
    struct Case {
        const char* source;
        QSize expected;
    } cases[] = {
        // Fit: inside 150 x 150; cover: over it; round: over it, then cut to the box.
        {"NetImage.url(address)", {100, 150}},
        {"\"image://net/\" + encodeURIComponent(address)", {100, 150}},
        {"NetImage.url(address, true)", {150, 225}},
        {"NetImage.url(address, true, true)", {150, 150}},
    };
    for (const Case& c : cases) {
        auto image = create(QByteArray("Image { required property string address\n source: ") + c.source +
                                "\n sourceSize: Qt.size(150, 150) }",
                            {{QStringLiteral("address"), server.url(path + query)}});
        ASSERT_TRUE(image);
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled(image.get()); }, 10000)) << c.source;
        ASSERT_EQ(status(image.get()), 1) << c.source;
        // An Image's implicit size is the size of the image it decoded, so this reads what the
        // provider returned.
        const QSize decoded(image->property("implicitWidth").toInt(), image->property("implicitHeight").toInt());
        EXPECT_EQ(decoded, c.expected) << c.source;
    }
    // The list is checked first so that first() is never called on an empty list. There were four
    // loads of one address but a single hit, because the path is counted without its query.
    ASSERT_FALSE(server.targets().isEmpty());
    EXPECT_EQ(server.targets().first(), path + query);  // the address reached the server unchanged
    EXPECT_EQ(server.hits(path), 1);                    // then the disk cache answered
}

TEST_F(NetImageQml, NetPictureShowsThePlaceholderUnlessThePictureIsReady)
{
    struct Case {
        QString address;
        bool ready;
        QSize decoded;
    } cases[] = {
        {server.url(QStringLiteral("/png/400x100/logo")), true, {128, 32}},  // box rounded up to 128 x 128
        {server.url(QStringLiteral("/missing/logo.png")), false, {}},
        {server.url(QStringLiteral("/text/logo.png")), false, {}},
        {QString(), false, {}},
        {QStringLiteral("file:///etc/hostname"), false, {}},
    };
    for (const Case& c : cases) {
        const int hitsBefore = server.totalHits();
        auto root = create("NetPicture { width: 120; height: 120 }",
                           {{QStringLiteral("address"), c.address}, {QStringLiteral("placeholder"), placeholder}});
        ASSERT_TRUE(root);
        auto* picture = root->findChild<QObject*>(QStringLiteral("picture"));
        auto* fallback = root->findChild<QObject*>(QStringLiteral("placeholder"));
        ASSERT_TRUE(picture && fallback);
        // Only http addresses may reach the server. For an empty address or a file address, the
        // picture's source must stay empty. The 50 ms wait gives any request that was started
        // anyway time to be counted.
        const bool network = !c.address.isEmpty() && c.address.startsWith(QLatin1String("http"));
        if (network) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return settled(picture); }, 10000)) << c.address.toStdString();
        } else {
            EXPECT_EQ(picture->property("source").toUrl(), QUrl()) << c.address.toStdString();
            QTest::qWait(50);
            EXPECT_EQ(server.totalHits(), hitsBefore) << c.address.toStdString();
        }
        EXPECT_EQ(root->property("ready").toBool(), c.ready) << c.address.toStdString();
        EXPECT_EQ(picture->property("visible").toBool(), c.ready) << c.address.toStdString();
        EXPECT_EQ(fallback->property("visible").toBool(), !c.ready) << c.address.toStdString();
        // The placeholder must load in every case, including the ready one where it is hidden.
        EXPECT_EQ(fallback->property("status").toInt(), 1) << "the placeholder itself loads";
        if (c.ready) {
            EXPECT_EQ(QSize(picture->property("implicitWidth").toInt(), picture->property("implicitHeight").toInt()),
                      c.decoded);
        }
    }
}

TEST_F(NetImageQml, PicturesQmlNoLongerWantsAreNotDownloaded)
{
    // This must match the Repeater's model count of 40 in the QML below.
    const int count = 40;
    auto root = create(
        "Item { required property string base\n"
        " Repeater { model: 40\n"
        "  Image { source: NetImage.url(base + index); sourceSize: Qt.size(50, 50) } } }",
        {{QStringLiteral("base"), server.url(QStringLiteral("/hang/"))}});
    ASSERT_TRUE(root);
    // A reference dynamic_cast throws std::bad_cast if the pipeline's fetcher is of another type.
    auto& fetcher = dynamic_cast<NetworkImageFetcher&>(pipeline->fetcher());
    // /hang/ never answers, so all 40 requests stay pending. The fetcher is expected to reach six
    // running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pipeline->stats().pending == count; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetcher.running() == 6; }, 10000));

    root.reset();  // the items go: QML cancels their requests
    ASSERT_TRUE(QTest::qWaitFor([&] { return pipeline->stats().pending == 0; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetcher.running() == 0 && fetcher.queued() == 0; }, 10000));
    // The server counts a request as open until its connection closes, so zero means the client
    // really dropped every connection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestsOpen() == 0; }, 10000));
}
