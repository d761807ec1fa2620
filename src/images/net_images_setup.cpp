/*
 * Builds one shared picture pipeline and registers with the QML engine a provider holding it,
 * under the provider's id; the engine owns the provider. The second overload only sets the cache
 * folder.
 */
#include "images/net_images_setup.h"

#include <QQmlEngine>

#include "images/net_image_provider.h"

namespace images {

std::shared_ptr<ImagePipeline> installNetImages(QQmlEngine& engine, ImagePipelineSettings settings)
{
    auto pipeline = std::make_shared<ImagePipeline>(std::move(settings));
    engine.addImageProvider(QLatin1String(NetImageProvider::kProviderId), new NetImageProvider(pipeline));
    return pipeline;
}

std::shared_ptr<ImagePipeline> installNetImages(QQmlEngine& engine, const QString& cacheFolder)
{
    ImagePipelineSettings settings;
    settings.cacheFolder = cacheFolder;
    return installNetImages(engine, std::move(settings));
}

}  // namespace images
