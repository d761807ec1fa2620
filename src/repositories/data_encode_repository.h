#pragma once
// The envelope that wraps every request to the device backend and its authentication
// reply: the Base64 form of the payload with a run of random alphabet characters
// slipped in at a random position, followed by two marker characters (the position and
// the run's length as indexes into the shared 62-character alphabet).
#include <QByteArray>
#include <QString>

#include <optional>

#include "models/json_map.h"
#include "models/result.h"

class DataEncodeRepository {
public:
    // Split positions run from 2 to 43, filler lengths from 0 to 61.
    static constexpr int kMinSplit = 2;
    static constexpr int kMaxSplit = 43;
    static constexpr int kMaxFiller = 61;

    // The envelope of a text. Fails when the Base64 form is not longer than the largest
    // split position (every real request is far longer).
    tavlo::Result<QString> customEncode(const QString& text) const;
    // The same with the split position and the filler chosen by the caller.
    tavlo::Result<QString> customEncodeWith(const QString& text, int split, const QString& filler) const;

    // The payload bytes of an envelope; nullopt ("nothing") when the head or the tail
    // around the filler is empty. Fails on a marker outside the alphabet, markers that
    // point past the end, or a body that is not Base64.
    tavlo::Result<std::optional<QByteArray>> customDecodeText(const QString& envelope) const;
    // The payload parsed as JSON; nullopt when the envelope holds no payload.
    tavlo::Result<std::optional<tavlo::JsonDocument>> customDecode(const QString& envelope) const;

    // `count` characters drawn uniformly from the alphabet.
    QString randomString(int count) const;

private:
    static const QString& alphabet();
};
