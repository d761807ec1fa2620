/*
 * Maps each catalogue problem to text for the user, looked up by key through
 * UtilRepository::getText with an English fallback. None maps to an empty string, and
 * noContentTextFor puts the generic empty-playlist message in its place.
 */
#include "repositories/content/catalog_problem.h"

#include "repositories/util_repository.h"

QString catalogProblemText(CatalogProblem problem)
{
    switch (problem) {
        case CatalogProblem::Unreachable:
            return UtilRepository::getText(QStringLiteral("provider_unreachable"),
                                           QStringLiteral("Could not reach the provider. Check the connection, or "
                                                          "change the playlist."));
        case CatalogProblem::LoginRefused:
            return UtilRepository::getText(QStringLiteral("provider_login_refused"),
                                           QStringLiteral("The provider refused the user name or password of this "
                                                          "playlist."));
        case CatalogProblem::NotAPlaylist:
            return UtilRepository::getText(QStringLiteral("provider_not_a_playlist"),
                                           QStringLiteral("The playlist address did not answer with a playlist."));
        case CatalogProblem::None:
            break;
    }
    return QString();
}

QString noContentTextFor(CatalogProblem problem)
{
    if (problem != CatalogProblem::None) return catalogProblemText(problem);
    // Unlike the problem texts, this fixed message is not passed through getText.
    return QStringLiteral("Current playlist doesn't have contents, or is expired.");
}

// The notice for a provider that could not be reached while the saved catalogue is shown instead.
QString savedCatalogueNoticeText()
{
    return UtilRepository::getText(QStringLiteral("provider_unreachable_saved"),
                                   QStringLiteral("Could not reach the provider; showing the saved catalogue"));
}
