// The interface languages the backend hands to every device.
#pragma once

#include <cstddef>

namespace provsim {

class JsonWriter;

// Writes the "languages" array: English and German with every text key,
// French with a subset.
void writeLanguages(JsonWriter& w);
size_t languageKeyCount();

}  // namespace provsim
