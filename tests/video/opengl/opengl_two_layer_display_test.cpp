// The two-layer sprite materials 26, 27 and 28 on the OpenGL driver, read
// back from the frame being drawn.
#include "opengl_fixture.h"
#include "tests/video/two_layer_cases.h"

namespace kyr::test {
namespace {

TEST_F(OpenGLTest, TwoLayerMaterialsMultiplyAddOrDoubleTheSecondLayer) {
    KYR_START_GL(GLWindowOptions{{64, 48}});
    driver_->setTextureFlag(kTextureMipMaps, false);
    ASSERT_TRUE(driver_->beginScene(true, true, color(0xFF000000u)));
    checkTwoLayerMaterials(
        driver_, [this] { (void)driver_->beginScene(true, true, color(0xFF000000u)); },
        [this](s32 x, s32 y) { return pixelAt(x, y) & 0x00FFFFFFu; });
    (void)driver_->endScene();
}

}  // namespace
}  // namespace kyr::test
