// The shared body of the node classes' typed property reading, and the
// texture and font values their typed entries take.
#include "engine/scene/node_class.h"

#include "engine/core/property_set.h"

namespace kyr {

// Reads and makes the property values that hold atlas textures and fonts, and applies a property
// set to a node class's own table entries. The two readers compare the type id first, which is
// what makes the static_cast valid; the dynamic_cast after it gives null when the value holds a
// different kind of texture or resource, or none.
AtlasTexture* propertyValueToAtlasTexture(const RefHandle<CPropertyData>& value) {
    if (!value || value->typeId() != kPropertyTypeAtlasTexture) return nullptr;
    return dynamic_cast<AtlasTexture*>(static_cast<const CPropertyDataAtlasTexture*>(value.get())->getTexture());
}

RefHandle<CPropertyData> makeAtlasTextureProperty(AtlasTexture* texture) {
    return RefHandle<CPropertyData>::adopt(new CPropertyDataAtlasTexture(RefHandle<FramedTexture>::share(texture)));
}

RefHandle<CPropertyData> makeFontProperty(FontBase* font) {
    return RefHandle<CPropertyData>::adopt(new CPropertyDataFont(RefHandle<Resource>::share(font)));
}

FontBase* propertyValueToFont(const RefHandle<CPropertyData>& value) {
    if (!value || value->typeId() != kPropertyTypeFont) return nullptr;
    return dynamic_cast<FontBase*>(static_cast<const CPropertyDataFont*>(value.get())->getResource());
}

// Callers pass the size of the base's table as firstOwnEntry, so inherited entries are skipped:
// with 12 base entries of 15, only 12 to 14 are applied.
void readTableProperties(Reflected& object, const PropertySet& set, const PropertyTable& table, u32 firstOwnEntry) {
    for (u32 i = firstOwnEntry; i < table.size(); ++i) {
        const PropertyDescriptor& entry = table[i];
        if (!entry.setter || set.indexOf(entry.name) < 0) continue;
        entry.setter(object, set.get(entry.name));
    }
}

}  // namespace kyr
