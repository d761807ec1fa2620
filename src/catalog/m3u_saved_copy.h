#pragma once
// The saved copy of an M3U playlist: its whole text as one JSON string value (UTF-8), and
// back. The copy is what the playlist's box keeps, so the next start reads the playlist
// without the network.
#include "models/result.h"

#include <QByteArray>

#include <string_view>

namespace tavlo {

// Invalid UTF-8 in the text is replaced (U+FFFD) so the copy always decodes.
QByteArray encodeM3USavedCopy(std::string_view text);
Result<QByteArray> decodeM3USavedCopy(std::string_view json);

}  // namespace tavlo
