#pragma once
// Every record of the catalogue, the enums and the JSON map they are read from.
#include "models/cast_model.h"
#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/content_model.h"
#include "models/enums.h"
#include "models/episode_model.h"
#include "models/json_map.h"
#include "models/playlist_model.h"
#include "models/program_model.h"
#include "models/reading_rules.h"
#include "models/season_model.h"
