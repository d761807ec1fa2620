#pragma once
// The shared toolbox of the screens that needs no window, made of its pieces (the interface
// texts, the preferences, text formatting, video files) plus settling the device identifier. Callers
// may name the piece they use (InterfaceTexts::getText) or the whole (UtilRepository::getText).
// Dialogs and notices are drawn by the UI layer.
#include <QCoroTask>

#include "repositories/interface_texts.h"
#include "repositories/text_format.h"
#include "repositories/user_preferences.h"
#include "repositories/video_files.h"

class StorageRepository;

class UtilRepository : public InterfaceTexts, public UserPreferences, public TextFormat, public VideoFiles {
public:
    explicit UtilRepository(StorageRepository* storage);

    // The device identifier: the stored "device-id", or the machine identifier without any
    // braces (then stored). The caller keeps it (the playlist service sends it).
    QCoro::Task<QString> settleDeviceId();
};
