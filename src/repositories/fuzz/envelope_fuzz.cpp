// libFuzzer target for the backend's envelope (DataEncodeRepository): the one reader of
// what the device backend sends back, and its writer.
//  - Any text, read as an envelope: decoding answers a value or an error, never more.
//    A decoded payload is exactly the Base64 of the text around the filler.
//  - An envelope made of fuzzed text with a fuzzed split position and filler decodes
//    back to the text's UTF-8 bytes.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

#include "repositories/data_encode_repository.h"

namespace {

void check(bool condition)
{
    if (!condition) std::abort();
}

const QString kAlphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");

void readAsEnvelope(const DataEncodeRepository& repo, const QString& envelope)
{
    const auto text = repo.customDecodeText(envelope);
    const auto json = repo.customDecode(envelope);
    if (!text) {
        check(!json);
        return;
    }
    if (!text->has_value()) {
        check(json && !json->has_value());
        return;
    }
    // The markers are alphabet letters naming the split and the filler's length.
    const qsizetype length = envelope.size();
    check(length >= 2);
    const qsizetype split = kAlphabet.indexOf(envelope.at(length - 2));
    const qsizetype filler = kAlphabet.indexOf(envelope.at(length - 1));
    check(split >= 1 && filler >= 0 && split + filler < length - 2);
    const QString body = envelope.left(split) + envelope.mid(split + filler, length - 2 - split - filler);
    check(QByteArray::fromBase64(body.toLatin1()) == **text);
    for (const QChar c : body) check(c.unicode() < 0x80);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const DataEncodeRepository repo;
    const char* bytes = reinterpret_cast<const char*>(data);
    const auto n = static_cast<qsizetype>(size);

    // Read as an envelope, as UTF-8 (what the JSON reply carries) and as Latin-1 (every
    // byte a character of its own).
    readAsEnvelope(repo, QString::fromUtf8(bytes, n));
    readAsEnvelope(repo, QString::fromLatin1(bytes, n));

    // Written and read back: two bytes choose the split and the filler's length, the
    // filler takes its letters from the next ones, the rest is the text.
    if (size < 2) return 0;
    const int split = DataEncodeRepository::kMinSplit +
                      data[0] % (DataEncodeRepository::kMaxSplit - DataEncodeRepository::kMinSplit + 1);
    const int fillerLength = data[1] % (DataEncodeRepository::kMaxFiller + 1);
    qsizetype at = 2;
    QString filler;
    for (int i = 0; i < fillerLength && at < n; ++i, ++at) filler += kAlphabet.at(data[at] % kAlphabet.size());
    const QString text = QString::fromUtf8(bytes + at, n - at);
    const auto envelope = repo.customEncodeWith(text, split, filler);
    if (!envelope) {
        // Only a text whose Base64 form is not longer than the largest split is refused.
        check(text.toUtf8().toBase64().size() <= DataEncodeRepository::kMaxSplit);
        return 0;
    }
    const auto back = repo.customDecodeText(*envelope);
    check(back && back->has_value() && **back == text.toUtf8());
    return 0;
}
