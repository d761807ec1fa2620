// The programme guide as an XMLTV document for M3U players: the channels with a
// guide, then their programmes over the same days as the player API's full guide.
// Produced a piece at a time while it is sent, so a guide of many thousands of
// channels is never held in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "catalog.h"
#include "replies.h"
#include "reply.h"

namespace provsim {

struct GuideShape {
    int channels = 0;  // channel indexes 0..channels-1 (may reach past the catalogue)
    int pastDays = 0;  // days before today; today and kGuideDaysAhead after follow
    int64_t now = 0;   // Unix seconds; days are the panel's local days
};

// "20240305213000 +0200": a time in the panel's time zone as XMLTV writes it.
std::string xmltvTime(int64_t unixSeconds, int tzOffsetMinutes);

// The whole document as a source; the catalogue must outlive it.
std::unique_ptr<BodySource> xmltvGuide(const Catalog& catalog, const Links& links, GuideShape shape);

// Another source's bytes compressed into a gzip file as they come.
std::unique_ptr<BodySource> gzipped(std::unique_ptr<BodySource> inner);

}  // namespace provsim
