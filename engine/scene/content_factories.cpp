// The device's factories for the processors registry and content managers.
#include "engine/scene/content_factories.h"

#include "engine/device/engine_device.h"
#include "engine/device/engine_services.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/content_processor.h"
#include "engine/scene/node_factory.h"

namespace kyr {

void registerContentFactories() {
    installServicesNodeFactory();
    DeviceFactories& factories = deviceFactories();
    factories.processorsManager = [](EngineDevice& device) {
        // Scene files load with the services' node factory, where the game
        // registers its own classes too.
        return ComponentRef<CContentProcessorsManager>::adopt(
            new CContentProcessorsManager(device.getVideoDriver(), device.getAudioDriver(), device.getFileSystem(),
                                          getServices().getNodeFactory()));
    };
    factories.contentManager = [](EngineDevice& device) -> CContentManager* {
        return new CContentManager(device.getVideoDriver(), device.getFileSystem(),
                                   device.getContentProcessorsManager());
    };
}

}  // namespace kyr
