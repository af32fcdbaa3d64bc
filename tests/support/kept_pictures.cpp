// Kept-picture comparisons for the display tests.
#include "tests/support/kept_pictures.h"

#include "engine/core/file_objects.h"
#include "engine/core/text_convert.h"
#include "engine/video/image/png_codec.h"
#include "tests/support/image_files.h"

#include <gtest/gtest.h>

namespace kyr::test {

// Moves pictures between memory and PNG files through the engine's codec, and compares a rendered
// frame with a reference loaded the same way. A mismatch saves the frame first, then records a
// failure naming both paths.
RefHandle<Image> loadPngFile(const std::string& path) {
    RefHandle<DiskReadFile> file = makeRef<DiskReadFile>(fromUtf8(path.c_str()));
    if (!file->isOpen()) return nullptr;
    return loadPngImage(file.get(), ResourceKey());
}

bool savePngFile(const Image* image, const std::string& path) {
    RefHandle<DiskWriteFile> file = makeRef<DiskWriteFile>(fromUtf8(path.c_str()), false);
    return writePngImage(file.get(), image);
}

void expectMatchesPicture(const Image* actual, const std::string& referencePath, const std::string& writtenPath,
                          u32 tolerance) {
    // A failed assertion returns from this function at once, so the lines below can rely on a
    // picture.
    ASSERT_NE(actual, nullptr) << referencePath << ": no picture was read back";
    RefHandle<Image> expected = loadPngFile(referencePath);
    // An unreadable reference counts as 256, one more than two 8-bit channels can differ, like a
    // size mismatch.
    const u32 difference = expected ? maxChannelDifference(actual, expected.get(), false) : 256u;
    if (difference > tolerance) {
        (void)savePngFile(actual, writtenPath);
        ADD_FAILURE() << "The frame differs from " << referencePath << " by " << difference
                      << " per channel; the actual picture is in " << writtenPath;
    }
}

}  // namespace kyr::test
