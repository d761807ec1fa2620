/*
 * Lets only valid, absolute http or https addresses with a host reach the system's browser; the
 * scheme is compared in lower case, so HTTPS passes too.
 */
#include "platform/url_opener.h"

#include <QDesktopServices>

namespace platform {

bool isWebAddress(const QUrl& url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool openUrl(const QUrl& url)
{
    if (!isWebAddress(url)) return false;
    return QDesktopServices::openUrl(url);
}

}  // namespace platform
