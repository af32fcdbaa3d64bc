// The device's factories for the processors registry and content managers.
#include "engine/scene/content_factories.h"

#include "engine/device/engine_device.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/content_processor.h"
#include "engine/scene/node_factory.h"

namespace kyr {

void registerContentFactories() {
    DeviceFactories& factories = deviceFactories();
    factories.processorsManager = [](EngineDevice& device) {
        // The registry holds the one node factory of the device; game code
        // reaches it there to add its own classes.
        RefHandle<NodeFactory> nodeFactory = makeRef<NodeFactory>();
        return ComponentRef<CContentProcessorsManager>::adopt(new CContentProcessorsManager(
            device.getVideoDriver(), device.getAudioDriver(), device.getFileSystem(), nodeFactory.get()));
    };
    factories.contentManager = [](EngineDevice& device) -> CContentManager* {
        return new CContentManager(device.getVideoDriver(), device.getFileSystem(),
                                   device.getContentProcessorsManager());
    };
}

}  // namespace kyr
