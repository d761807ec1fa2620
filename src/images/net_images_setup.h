#pragma once
#include <QString>

#include <memory>

#include "images/image_pipeline.h"

class QQmlEngine;

namespace images {

// Registers the picture pipeline with `engine` as the image provider "net", its disk
// cache in `settings.cacheFolder` (created when missing). The engine owns the provider;
// when the engine is destroyed the downloads and workers stop (bounded, never holding up
// exit). The returned pipeline is for callers that want its figures or to stop it early.
// QML imports Tavlo.Images for NetImage.url() and NetPicture.
std::shared_ptr<ImagePipeline> installNetImages(QQmlEngine& engine, ImagePipelineSettings settings);
std::shared_ptr<ImagePipeline> installNetImages(QQmlEngine& engine, const QString& cacheFolder);

}  // namespace images
