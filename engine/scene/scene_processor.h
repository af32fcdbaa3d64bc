// The content processor of node trees ('snod'): reads a scene file into a
// tree whose root carries the file's key, and writes a tree back.
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/scene/content_processor.h"

#include <vector>

namespace kyr {

// Scene files load the files their "File" children name while they load;
// past this depth a chain of files is refused, whatever its names.
inline constexpr u32 kMaxSceneFileNesting = 32;

class SceneNodeProcessor : public IContentProcessor {
public:
    // Holds a reference to each (any may be null).
    SceneNodeProcessor(CFileSystem* fileSystem, IGraphicsDriver* videoDriver, NodeFactory* nodeFactory);

    [[nodiscard]] u32 getContentType() const override;
    // The root's class comes from "ClassOverride" when the factory knows it,
    // else from "Type". A file that is already being loaded (it names itself,
    // directly or through others) is refused with a log line.
    [[nodiscard]] RefHandle<Resource> load(CContentManager* manager, IInputFile* file,
                                           const ResourceKey& key) override;
    // False when the content is no node or the writer failed.
    [[nodiscard]] bool save(CContentManager* manager, Resource* content, IOutputFile* file,
                            void* parameter) override;
    void onCachedContentEvent(CEvent*, ContentCache&) override {}
    // The held driver follows the device's, so that a destroyed driver is
    // not kept alive here after the device let it go.
    bool onVideoDriverDestroyed(CEventDeviceVideoDriverDestroyed* event) override;
    bool onVideoDriverCreated(CEventDeviceVideoDriverCreated* event) override;

protected:
    ~SceneNodeProcessor() override;

private:
    // One warning when the loaded tree puts a control under a node that
    // passes it no input, where no click or key can ever reach it.
    static void warnAboutControlsWithoutInput(const BaseNode& root, const stringw& path);

    RefHandle<CFileSystem> fileSystem_;
    RefHandle<IGraphicsDriver> videoDriver_;
    RefHandle<NodeFactory> nodeFactory_;
    // The files being loaded, outermost first.
    std::vector<stringw> loading_;
};

// The stock maker of the registry's 'snod' slot.
[[nodiscard]] RefHandle<IContentProcessor> makeSceneNodeProcessor(const ContentProcessorServices& services);

}  // namespace kyr
