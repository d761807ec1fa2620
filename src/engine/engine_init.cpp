/*
 * Gets the playback engine ready in two steps: it forces the "C" numeric locale and requires
 * client API major version 2 or later, then creates, starts and destroys a throwaway player. Every
 * function returns an empty string on success, otherwise the reason.
 */
#include "engine/engine_init.h"

#include <clocale>
#include <mpv/client.h>

QString prepareEngine()
{
    // The engine refuses to start under a locale whose decimal separator is not ".".
    std::setlocale(LC_NUMERIC, "C");
    const unsigned long version = mpv_client_api_version();
    // The high 16 bits are the major version and the low 16 bits the minor, e.g. 0x00020001 reads
    // as 2.1 and passes.
    if ((version >> 16) < 2)
        return QStringLiteral("player engine too old (client API %1.%2)").arg(version >> 16).arg(version & 0xffff);
    return {};
}

QString probeEngine()
{
    mpv_handle* probe = mpv_create();
    if (!probe) return QStringLiteral("player engine could not create a player");
    // Null video and audio outputs and no terminal, so the probe opens no window or device and
    // prints nothing.
    mpv_set_option_string(probe, "vo", "null");
    mpv_set_option_string(probe, "ao", "null");
    mpv_set_option_string(probe, "terminal", "no");
    const int rc = mpv_initialize(probe);
    // Destroyed before rc is checked, so the handle is freed whether or not the start succeeded.
    mpv_terminate_destroy(probe);
    if (rc < 0) return QStringLiteral("player engine failed to start: %1").arg(QString::fromUtf8(mpv_error_string(rc)));
    return {};
}

QString initPlayerEngine()
{
    if (QString error = prepareEngine(); !error.isEmpty()) return error;
    return probeEngine();
}
