// The scenes the game-play scene opens when a level ends, as it sees them;
// the front-end scenes above it (the video scene, the level-completed
// scene) implement them.
#pragma once

namespace game {

class GGameLevelScene;

// A scene that shows the final clip.
class FinalVideoScene {
public:
    // Chooses the final clip ("Clip2"); false when the scene has none.
    virtual bool prepareClip2() = 0;

protected:
    ~FinalVideoScene() = default;
};

// A scene that shows the results of the level just played.
class LevelResultsScene {
public:
    virtual void setLevel(GGameLevelScene* level) = 0;

protected:
    ~LevelResultsScene() = default;
};

}  // namespace game
