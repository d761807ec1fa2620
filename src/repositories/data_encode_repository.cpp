/*
 * Wraps text for the backend in an envelope and unwraps it again. The text's UTF-8 bytes become
 * Base64, a filler run of alphabet characters is slipped in at a split position, and two trailing
 * markers record the split and the filler's length as alphabet indexes. customEncode picks a
 * random split and filler and hands them to customEncodeWith. customDecodeText reads the markers,
 * cuts the filler out and decodes the Base64, and customDecode goes on to parse the bytes as JSON.
 * Both directions read the one alphabet held in the application settings.
 */
#include "repositories/data_encode_repository.h"

#include <QRandomGenerator>

#include "core/app_settings.h"

using tavlo::Error;
using tavlo::ErrorCode;

const QString& DataEncodeRepository::alphabet()
{
    return AppSettings::instance().envelopeAlphabet;
}

QString DataEncodeRepository::randomString(int count) const
{
    const QString& letters = alphabet();
    QString out;
    // A non-positive count or an empty alphabet gives an empty string rather than an error.
    if (count <= 0 || letters.isEmpty()) return out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out += letters.at(int(QRandomGenerator::global()->bounded(quint32(letters.size()))));
    return out;
}

tavlo::Result<QString> DataEncodeRepository::customEncode(const QString& text) const
{
    // bounded(n) yields 0..n-1, so split is uniform over kMinSplit..kMaxSplit inclusive, and the
    // filler length below over 0..kMaxFiller.
    const int split = kMinSplit + int(QRandomGenerator::global()->bounded(quint32(kMaxSplit - kMinSplit + 1)));
    const int fillerLength = int(QRandomGenerator::global()->bounded(quint32(kMaxFiller + 1)));
    return customEncodeWith(text, split, randomString(fillerLength));
}

tavlo::Result<QString> DataEncodeRepository::customEncodeWith(const QString& text, int split,
                                                              const QString& filler) const
{
    const QString& letters = alphabet();
    // Each marker is one alphabet character, so the alphabet must reach index 43 (largest split)
    // and index 61 (longest filler); exactly 62 covers both.
    if (letters.size() != 62)
        return Error{ErrorCode::BadValue, QStringLiteral("envelope alphabet must hold 62 characters")};
    if (split < kMinSplit || split > kMaxSplit || filler.size() > kMaxFiller)
        return Error{ErrorCode::BadValue, QStringLiteral("split position or filler length out of range")};
    const QString body = QString::fromLatin1(text.toUtf8().toBase64());
    // A body longer than the largest split keeps the tail non-empty for every allowed split, so
    // decoding an encoded text never yields nullopt.
    if (body.size() <= kMaxSplit)
        return Error{ErrorCode::BadValue, QStringLiteral("payload too short for an envelope")};
    QString out;
    out.reserve(body.size() + filler.size() + 2);
    // Example: a 60-character body, split 5 and filler "xy" give body[0..5) + "xy" + body[5..60) +
    // letters[5] + letters[2], which is 64 characters.
    out += body.left(split);
    out += filler;
    out += body.mid(split);
    out += letters.at(split);
    out += letters.at(int(filler.size()));
    return out;
}

tavlo::Result<std::optional<QByteArray>> DataEncodeRepository::customDecodeText(const QString& envelope) const
{
    const QString& letters = alphabet();
    const qsizetype length = envelope.size();
    if (length < 2) return Error{ErrorCode::BadValue, QStringLiteral("envelope too short")};
    const qsizetype split = letters.indexOf(envelope.at(length - 2));
    const qsizetype filler = letters.indexOf(envelope.at(length - 1));
    if (split < 0 || filler < 0)
        return Error{ErrorCode::BadValue, QStringLiteral("envelope marker outside the alphabet")};
    const QStringView rest = QStringView(envelope).left(length - 2);
    // Tracing the example back: length 64 leaves rest of 62, so head is rest[0..5) and tail is
    // rest[7..62), 55 characters.
    if (split > rest.size() || split + filler > rest.size())
        return Error{ErrorCode::BadValue, QStringLiteral("envelope markers point past its end")};
    const QStringView head = rest.left(split);
    const QStringView tail = rest.mid(split + filler);
    // An empty head or tail means no payload (nullopt), not an error; a split marker at index 0
    // always lands here.
    if (head.isEmpty() || tail.isEmpty()) return std::optional<QByteArray>{};

    // toLatin1 turns characters it cannot represent into '?', which the strict Base64 decode below
    // rejects.
    const QByteArray body = (head.toString() + tail.toString()).toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return Error{ErrorCode::BadValue, QStringLiteral("envelope body is not Base64")};
    return std::optional<QByteArray>(std::move(*decoded));
}

tavlo::Result<std::optional<tavlo::JsonDocument>> DataEncodeRepository::customDecode(const QString& envelope) const
{
    auto text = customDecodeText(envelope);
    if (!text) return text.error();
    // A nullopt from the text step passes through as nullopt, so the parser never sees an empty
    // payload.
    if (!text->has_value()) return std::optional<tavlo::JsonDocument>{};
    const QByteArray& bytes = **text;
    auto doc = tavlo::JsonDocument::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!doc) return doc.error();
    return std::optional<tavlo::JsonDocument>(std::move(doc).value());
}
