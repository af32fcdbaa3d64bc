// The dictionary the text nodes translate through: their "%Key%" references
// and the line-breaking rules of the current language. The application sets
// it at start-up; without one, texts show as written.
#pragma once

#include "engine/scene/dictionary.h"

namespace kyr {

// No reference added; null when none is set.
[[nodiscard]] CDictionary* getTextDictionary();
// Holds the dictionary (or lets go of it with null).
void setTextDictionary(CDictionary* dictionary);

}  // namespace kyr
