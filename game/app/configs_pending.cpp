// Placeholder readers of the configurations until their readers are built.
#include "game/app/global_config.h"
#include "game/app/logos_config.h"
#include "game/level/config/objects_configuration.h"

namespace game {

void GGlobalConfig::load(XmlReader&) {}
void GLogosConfig::load(XmlReader&) {}
void ObjectsConfiguration::clear() {}
void ObjectsConfiguration::load(XmlReader&) {}

}  // namespace game
