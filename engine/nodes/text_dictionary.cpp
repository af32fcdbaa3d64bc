// Where the text nodes find their dictionary.
#include "engine/nodes/text_dictionary.h"

#include "engine/core/ref_counted.h"

namespace kyr {

namespace {

RefHandle<CDictionary>& currentDictionary() {
    static RefHandle<CDictionary> dictionary;
    return dictionary;
}

}  // namespace

CDictionary* getTextDictionary() { return currentDictionary().get(); }

void setTextDictionary(CDictionary* dictionary) { currentDictionary() = RefHandle<CDictionary>::share(dictionary); }

}  // namespace kyr
