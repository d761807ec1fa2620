#pragma once
// CastMovieModel lives beside CastModel.
#include "models/cast_model.h"
