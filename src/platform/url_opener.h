#pragma once
// Opens a web address in the user's browser. Only absolute http and https addresses with
// a host are handed to the system: an address from a provider's reply or a setting can
// never make the program open a local file or start another kind of handler.
#include <QUrl>

namespace platform {

// Whether the address is one openUrl would open.
bool isWebAddress(const QUrl& url);

// Hands the address to the system's browser (QDesktopServices on Linux and Windows).
// False, without doing anything, for any other kind of address, or when the system could
// not open it.
bool openUrl(const QUrl& url);

}  // namespace platform
