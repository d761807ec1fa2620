/*
 * Tests DataEncodeRepository's envelope: the payload's UTF-8 text in Base64, with a filler string
 * inserted at a split position and two alphabet characters appended that give the split and the
 * filler length. Round trips cover every split and filler length, as well as random JSON payloads.
 * The other tests pin the exact layout, the shortest payload that can be enveloped, the answers
 * for broken envelopes, and the use of the alphabet set in AppSettings.
 */
#include "repositories/data_encode_repository.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include "core/app_settings.h"

namespace {

// Index i in this string stands for the number i in a marker, so at(5) marks split 5 and at(0)
// marks no filler.
const QString kAlphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");

// Turns the decoder's two-level answer into one string: an error becomes <error>, a valid envelope
// with no content becomes <nothing>, and anything else is the decoded UTF-8 text, so table cases
// compare plain strings.
QString decodedText(const DataEncodeRepository& repo, const QString& envelope)
{
    auto r = repo.customDecodeText(envelope);
    if (!r) return QStringLiteral("<error>");
    if (!r->has_value()) return QStringLiteral("<nothing>");
    return QString::fromUtf8(**r);
}

QString randomPayload(QRandomGenerator& rng)
{
    // JSON text of a small object with random (partly non-ASCII) text of random length.
    static const QString pool = QStringLiteral("abcXYZ019 \"\\/é漢😀\n,:{}[]");
    QString value;
    const int length = int(rng.bounded(0, 120));
    for (int i = 0; i < length; ++i) {
        QChar c = pool.at(int(rng.bounded(pool.size())));
        // The emoji's two surrogate halves are skipped one at a time, so the emoji never appears
        // and no lone surrogate reaches the UTF-8 encoding.
        if (c.isSurrogate()) continue;
        // Quotes and backslashes are escaped and newlines written as \n, so the value stays a
        // valid JSON string for customDecode below.
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) value += QLatin1Char('\\');
        if (c == QLatin1Char('\n')) {
            value += QStringLiteral("\\n");
            continue;
        }
        value += c;
    }
    // The random n below 100000 makes payloads differ even when the random text is empty.
    return QStringLiteral("{\"app_device_id\":\"%1\",\"app_type\":\"windows\",\"n\":%2}")
        .arg(value)
        .arg(rng.bounded(100000));
}

}  // namespace

TEST(Envelope, RoundTripsWhateverTheRandomChoices)
{
    DataEncodeRepository repo;
    const QString payload =
        QStringLiteral("{\"app_device_id\":\"MTIzNDU2\",\"app_type\":\"windows\",\"version\":\"1.0.0\"}");
    // Every split position with every filler length.
    for (int split = DataEncodeRepository::kMinSplit; split <= DataEncodeRepository::kMaxSplit; ++split) {
        for (int filler = 0; filler <= DataEncodeRepository::kMaxFiller; ++filler) {
            // The split and the filler are fixed here; each pair must give an envelope that
            // decodes back to exactly the payload.
            auto envelope = repo.customEncodeWith(payload, split, repo.randomString(filler));
            ASSERT_TRUE(envelope) << split << " " << filler;
            ASSERT_EQ(decodedText(repo, *envelope), payload) << split << " " << filler;
        }
    }
    // Random payloads through the random encoder, parsed back as JSON.
    QRandomGenerator rng(42);
    for (int i = 0; i < 300; ++i) {
        const QString text = randomPayload(rng);
        // customEncode picks the split and the filler itself; only the round trip is checked.
        auto envelope = repo.customEncode(text);
        ASSERT_TRUE(envelope) << text.toStdString();
        EXPECT_EQ(decodedText(repo, *envelope), text);
        auto json = repo.customDecode(*envelope);
        ASSERT_TRUE(json);
        ASSERT_TRUE(json->has_value());
        // The decoded text must also parse as a JSON object, not only match as text.
        EXPECT_TRUE((*json)->root().is_object());
    }
}

TEST(Envelope, MarkersTellSplitAndFillerLength)
{
    DataEncodeRepository repo;
    const QString payload = QStringLiteral("{\"mac_address\":\"00:1A:79:00:00:01\",\"parent_control\":\"4826\"}");
    // The markers count positions in this Base64 body, not in the payload.
    const QString body = QString::fromLatin1(payload.toUtf8().toBase64());

    auto noFiller = repo.customEncodeWith(payload, 5, QString());
    ASSERT_TRUE(noFiller);
    EXPECT_EQ(noFiller->back(), kAlphabet.front()) << "filler length 0 is the alphabet's first character";
    // Split 5 with no filler leaves the body whole and only appends the markers at(5) and at(0).
    EXPECT_EQ(*noFiller, body + kAlphabet.at(5) + kAlphabet.at(0));

    auto withFiller = repo.customEncodeWith(payload, 43, QStringLiteral("xyz"));
    ASSERT_TRUE(withFiller);
    // Split 43 with filler "xyz": the filler follows the first 43 body characters and the markers
    // give 43 and 3, so the envelope is 5 characters longer than the body.
    EXPECT_EQ(*withFiller, body.left(43) + "xyz" + body.mid(43) + kAlphabet.at(43) + kAlphabet.at(3));
    EXPECT_EQ(withFiller->size(), body.size() + 3 + 2);
}

TEST(Envelope, ShortPayloadsCannotBeEnveloped)
{
    DataEncodeRepository repo;
    EXPECT_FALSE(repo.customEncode(QStringLiteral("{}")));
    // 30 bytes give 40 Base64 characters, too few; 31 bytes give 44, enough.
    EXPECT_FALSE(repo.customEncode(QString(30, QLatin1Char('a'))));
    // The boundary: 31 bytes is the shortest run of 'a' that can be enveloped.
    EXPECT_TRUE(repo.customEncode(QString(31, QLatin1Char('a'))));
}

TEST(Envelope, BrokenEnvelopesFailOrHoldNothing)
{
    DataEncodeRepository repo;
    const QString body =
        QString::fromLatin1(QByteArrayLiteral("{\"device_key\":\"123456\",\"mac_address\":\"x\"}").toBase64());
    struct Case {
        const char* name;
        QString envelope;
        const char* expected;
    };
    // Each case names the part of the envelope it breaks. The last three are well-formed but leave
    // no payload text, so they decode to nothing rather than fail.
    const Case cases[] = {
        {"empty", QString(), "<error>"},
        {"one character", QStringLiteral("a"), "<error>"},
        {"split marker outside the alphabet", body + "!a", "<error>"},
        {"filler marker outside the alphabet", body + "c-", "<error>"},
        {"split past the end", body.left(10) + kAlphabet.at(40) + "a", "<error>"},
        {"filler past the end", body + kAlphabet.at(5) + kAlphabet.at(61), "<error>"},
        {"body not Base64", body.left(8) + "%%%%" + body.mid(8) + kAlphabet.at(3) + "a", "<error>"},
        {"empty head", body + "a" + "a", "<nothing>"},
        {"empty tail", body.left(6) + kAlphabet.at(6) + "a", "<nothing>"},
        {"filler swallows the tail", body.left(4) + "zzzz" + kAlphabet.at(4) + kAlphabet.at(4), "<nothing>"},
    };
    for (const Case& c : cases) EXPECT_EQ(decodedText(repo, c.envelope), QString::fromUtf8(c.expected)) << c.name;

    // A well-formed envelope of a text that is not JSON decodes as text but not as JSON.
    auto notJson =
        repo.customEncodeWith(QStringLiteral("this is plain text and certainly not a JSON document"), 10, "ab");
    ASSERT_TRUE(notJson);
    // A text that is not JSON makes customDecode fail outright instead of answering nothing.
    EXPECT_FALSE(repo.customDecode(*notJson));
}

TEST(Envelope, RandomStringUsesTheDeploymentAlphabet)
{
    DataEncodeRepository repo;
    // Length 0 gives the empty string; the 500-character sample must hold only alphabet
    // characters.
    EXPECT_EQ(repo.randomString(0), QString());
    const QString sample = repo.randomString(500);
    EXPECT_EQ(sample.size(), 500);
    for (QChar c : sample) EXPECT_TRUE(kAlphabet.contains(c));

    // The backend shares the alphabet's order: a deployment may reorder it.
    QString reversed = kAlphabet;
    std::reverse(reversed.begin(), reversed.end());
    // Set on the shared AppSettings instance, which the repository reads when it encodes and
    // decodes; it is restored below.
    AppSettings::instance().envelopeAlphabet = reversed;
    const QString payload =
        QStringLiteral("{\"app_device_id\":\"abc\",\"app_type\":\"windows\",\"version\":\"1.0.0\"}");
    auto envelope = repo.customEncodeWith(payload, 2, QString());
    ASSERT_TRUE(envelope);
    // Under the reversed order the markers become reversed.at(2) and reversed.at(0), and the
    // envelope still decodes under that same order.
    EXPECT_TRUE(envelope->endsWith(QString(reversed.at(2)) + reversed.at(0)));
    EXPECT_EQ(decodedText(repo, *envelope), payload);
    // Restoring the default also keeps later tests on the usual alphabet. Under it the same
    // markers name other positions, so the payload no longer comes back.
    AppSettings::instance().envelopeAlphabet = kAlphabet;
    EXPECT_NE(decodedText(repo, *envelope), payload);
}
