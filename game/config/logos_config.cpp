// Reading the logos list.
#include "game/config/logos_config.h"

#include "engine/core/text_convert.h"
#include "engine/core/xml_reader.h"
#include "game/base/clamped_read.h"
#include "game/base/config_xml.h"

namespace game {

// Pulls nodes from the reader one at a time and appends a record for each "Logo" and "MMLogo"
// element, passing over others, until the "Logos" end tag or the end of the document.
void GLogosConfig::load(XmlReader& reader) {
    while (reader.read()) {
        if (isElementEnd(reader, u"Logos")) return;
        if (isElement(reader, u"Logo")) {
            LogoEntry entry;
            entry.image = stringc(reader.getAttributeValue(u"Image").c_str());
            // The time is held between 0 and limits::kLogoTimeMs, so a wild number in the document
            // cannot give a negative or unbounded display time.
            entry.timeMs = readClampedInt(reader, u"Time", 0, limits::kLogoTimeMs);
            entry.skippable = attributeIsTrue(reader, u"Skippable");
            entry.stretched = attributeIsTrue(reader, u"Stretched");
            entry.bgColor = parseHexW(reader.getAttributeValue(u"BgColor").c_str());
            logos.push_back(entry);
        } else if (isElement(reader, u"MMLogo")) {
            MainMenuLogoEntry entry;
            entry.image = stringc(reader.getAttributeValue(u"Image").c_str());
            entry.position = vector2d::fromStringw(reader.getAttributeValue(u"Pos"));
            entry.url = stringc(reader.getAttributeValue(u"URL").c_str());
            mainMenuLogos.push_back(entry);
        }
    }
}

}  // namespace game
