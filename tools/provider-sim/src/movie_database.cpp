// The movie database: a film's credits, a person's filmography and the portraits,
// all behind the one API key the simulator accepts.
#include <string>

#include "replies.h"
#include "surfaces.h"

namespace provsim {

std::optional<Reply> MovieDatabase::route(const RouteRequest& r)
{
    const auto& seg = r.seg;
    if (seg.empty()) return std::nullopt;
    if (seg[0] == "tmdb-img" && seg.size() == 5 && seg[1] == "t" && seg[2] == "p" && safeName(seg[4])) {
        return media_.image("portrait", seg[4]);
    }
    if (seg[0] != "tmdb") return std::nullopt;

    if (r.http.get_param_value("api_key") != s_.opt.tmdbKey) return jsonReply(tmdbInvalidKey(), 401);
    // seg: tmdb, 3, movie|person, id, credits|movie_credits
    if (seg.size() == 5 && seg[1] == "3") {
        auto id = parseInt(seg[3]);
        if (id && seg[2] == "movie" && seg[4] == "credits") {
            if (auto m = s_.catalog.movieByTmdb(*id)) return jsonReply(tmdbMovieCredits(s_.catalog, *m));
        }
        if (id && seg[2] == "person" && seg[4] == "movie_credits" && s_.catalog.personExists(*id)) {
            return jsonReply(tmdbPersonCredits(s_.catalog, *id));
        }
    }
    return jsonReply(tmdbNotFound(), 404);
}

}  // namespace provsim
