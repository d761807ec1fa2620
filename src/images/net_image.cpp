#include "images/net_image.h"

#include <QUrl>

#include "images/image_pipeline.h"
#include "images/net_image_provider.h"

namespace images {

QString NetImage::imageUrl(const QString& address, bool cover, bool round)
{
    if (ImagePipeline::normalizedAddress(address).isEmpty()) return QString();
    // Percent-encoding covers '?', so the only literal '?' is the suffix parseId splits on; round
    // wins over cover.
    QString url = QStringLiteral("image://%1/").arg(QLatin1String(NetImageProvider::kProviderId)) +
                  QString::fromLatin1(QUrl::toPercentEncoding(address.trimmed()));
    if (round)
        url += QLatin1String("?round");
    else if (cover)
        url += QLatin1String("?cover");
    return url;
}

}  // namespace images
