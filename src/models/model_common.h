#pragma once
// What every record header needs: the JSON value type, results and the arena.
#include "models/json_value.h"
#include "models/result.h"
#include "models/arena.h"

#include <QList>
#include <QString>

#include <memory>
#include <string>

namespace tavlo {
class JsonMap;
}
