// Frames compared with the pictures kept beside the tests: PNG files read
// and written through the engine's codec, and a comparison that writes the
// actual picture next to the build when it fails, so it can be looked at.
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/core/types.h"
#include "engine/video/image/image.h"

#include <string>

namespace kyr::test {

// llvmpipe's blending and filtering may differ from a kept picture by a
// rounding step or two per channel.
inline constexpr u32 kPictureTolerance = 3;

// The PNG file's picture; null when it cannot be opened or read.
[[nodiscard]] RefHandle<Image> loadPngFile(const std::string& path);
// Writes the picture as a PNG file; false when it could not be written.
[[nodiscard]] bool savePngFile(const Image* image, const std::string& path);

// Fails the test when `actual` is missing, is not the size of the picture
// in `referencePath` or differs from it by more than `tolerance` in a
// colour channel; the actual picture is then written to `writtenPath`.
void expectMatchesPicture(const Image* actual, const std::string& referencePath, const std::string& writtenPath,
                          u32 tolerance = kPictureTolerance);

#if defined(KYR_TEST_DIR) && defined(KYR_BINARY_DIR)
// The same against `name`.png beside the test program's sources, written
// as `name`_actual.png beside its binary.
inline void expectKeptPicture(const Image* actual, const std::string& name, u32 tolerance = kPictureTolerance) {
    expectMatchesPicture(actual, std::string(KYR_TEST_DIR) + "/" + name + ".png",
                         std::string(KYR_BINARY_DIR) + "/" + name + "_actual.png", tolerance);
}
#endif

}  // namespace kyr::test
