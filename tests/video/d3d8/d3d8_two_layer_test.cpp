// The two-layer sprite materials 26, 27 and 28 on the Direct3D 8 driver's
// software device, read back from the back buffer.
#include "tests/video/d3d8/d3d8_fixture.h"
#include "tests/video/two_layer_cases.h"

namespace kyr::test {
namespace {

TEST_F(D3D8Test, TwoLayerMaterialsMultiplyAddOrDoubleTheSecondLayer) {
    ASSERT_TRUE(create());
    driver_->setTextureFlag(kTextureMipMaps, false);
    ASSERT_TRUE(driver_->beginScene(true, true, color(0xFF000000u)));
    checkTwoLayerMaterials(
        driver_.get(),
        [this] { (void)driver_->getDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0); },
        [this](s32 x, s32 y) { return rgbAt(backBuffer(), x, y); });
    (void)driver_->endScene();
}

}  // namespace
}  // namespace kyr::test
