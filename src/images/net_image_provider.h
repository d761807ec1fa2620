#pragma once
#include <QQuickAsyncImageProvider>

#include <memory>

#include "images/image_pipeline.h"

namespace images {

// The "image://net/<address>" provider: QML's Image asks, the pipeline answers. The id
// is the percent-encoded address, optionally followed by "?cover" when the picture is to
// cover its box (Image.PreserveAspectCrop) rather than fit in it, or "?round" when it is
// also to be cut to the circle (ellipse) filling the box.
class NetImageProvider final : public QQuickAsyncImageProvider {
public:
    static constexpr const char* kProviderId = "net";

    explicit NetImageProvider(std::shared_ptr<ImagePipeline> pipeline);
    // The engine deletes its providers when it ends: downloads and workers stop then.
    ~NetImageProvider() override;

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

    // The address and mode an id names.
    static ImageRequest parseId(const QString& id, const QSize& requestedSize);

private:
    std::shared_ptr<ImagePipeline> pipeline_;
};

}  // namespace images
