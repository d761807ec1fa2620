/*
 * Implements the UiTools singleton that QML calls into. Constructing an instance records it in a
 * file-scope pointer, and create() later hands that same object to QML, so the app root must build
 * it before the view loads or QML receives null. Text and font lookups are static and use only
 * UtilRepository and AppFonts. Clock, notice and navigation calls go through the repository,
 * dialog service and navigator pointers given at construction, and each of these calls checks its
 * pointer before using it.
 */
#include "ui/ui_tools.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QJSEngine>
#include <QQmlEngine>

#include "core/app_fonts.h"
#include "core/globals.h"
#include "ui/app_navigator.h"
#include "repositories/util_repository.h"
#include "ui/dialog_service.h"

namespace {
// Holds the most recently constructed instance, or null once that instance is destroyed.
UiTools* g_instance = nullptr;
}

UiTools::UiTools(UtilRepository* util, DialogService* dialogs, AppNavigator* navigator, QObject* parent)
    : QObject(parent), util_(util), dialogs_(dialogs), navigator_(navigator)
{
    g_instance = this;
}

UiTools::~UiTools()
{
    // Only the registered instance clears the pointer, so destroying an older instance leaves a
    // newer registration in place.
    if (g_instance == this) g_instance = nullptr;
}

UiTools* UiTools::instance()
{
    return g_instance;
}

// Both engines are ignored: every engine that asks gets the one recorded instance.
UiTools* UiTools::create(QQmlEngine*, QJSEngine*)
{
    // The app root owns the instance; QML must not delete it.
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

QString UiTools::getText(const QString& key, const QString& defaultText)
{
    return UtilRepository::getText(key, defaultText);
}

QStringList UiTools::fontFamilies()
{
    // The primary family comes first and the fallbacks follow in their AppFonts order. The
    // explicit length is needed because a string_view's data need not end in a null.
    QStringList families{QString::fromLatin1(AppFonts::fontFamily.data(), qsizetype(AppFonts::fontFamily.size()))};
    for (std::string_view family : AppFonts::fallbackFamilies)
        families << QString::fromLatin1(family.data(), qsizetype(family.size()));
    return families;
}

QFont UiTools::font(const QString& style, int size, int weight, double letterSpacing)
{
    // An unknown style name keeps bodyMedium. If several entries share a name, the last one in the
    // list wins.
    TextStyleSpec chosen = AppFonts::bodyMedium;
    for (const TextStyleSpec& s : AppFonts::textDarkTheme)
        if (style == QLatin1String(s.name.data(), qsizetype(s.name.size()))) chosen = s;
    // Built once, on the first call.
    static const QStringList families = fontFamilies();
    QFont f;
    f.setFamilies(families);
    // For example, font("titleMedium", 18) gets pixel size 18, while font("titleMedium") gets the
    // style's own size.
    f.setPixelSize(size > 0 ? size : chosen.size);
    f.setWeight(QFont::Weight(weight > 0 ? weight : chosen.weight));
    // NaN marks a spacing that was not given, because 0 is a real letter spacing.
    f.setLetterSpacing(QFont::AbsoluteSpacing, qIsNaN(letterSpacing) ? chosen.letterSpacing : letterSpacing);
    return f;
}

QString UiTools::currentTime() const
{
    const QDateTime now = QDateTime::currentDateTime();
    // Without a repository the time uses the C locale's 12-hour format, for example "09:05 PM".
    return util_ ? util_->formatTime(now) : QLocale::c().toString(now, QStringLiteral("hh:mm AP"));
}

void UiTools::copyText(const QString& text, const QString& toastMessage)
{
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    if (!toastMessage.isEmpty()) showToast(toastMessage);
}

void UiTools::showToast(const QString& message, int bottomPadding, int width)
{
    if (!dialogs_) return;
    // A negative padding becomes nullopt, which leaves the padding to the dialog service; 0 is
    // passed on as a real padding.
    dialogs_->showToast(message, bottomPadding >= 0 ? std::optional<int>(bottomPadding) : std::nullopt, width);
}

QString UiTools::versionLine()
{
    // The key doubles as the default text, so without a translation the line reads "version: "
    // followed by appVersion.
    return UtilRepository::getText(QStringLiteral("version"), QStringLiteral("version")) + QStringLiteral(": ") +
           appVersion;
}

bool UiTools::openScreen(const QString& screen)
{
    // Returns false when there is no navigator; otherwise it returns whatever pushScreen reports.
    return navigator_ && navigator_->pushScreen(screen);
}
