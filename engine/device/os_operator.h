// The device's window onto the operating system: a version text for the
// log, the clipboard, the processor speed and the memory size.
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"

namespace kyr {

class COSOperator : public virtual RefCounted {
public:
    COSOperator() = default;

    COSOperator(const COSOperator&) = delete;
    COSOperator& operator=(const COSOperator&) = delete;

    // One line naming the system and its version, for the log.
    [[nodiscard]] virtual stringw getOSVersionText();
    // Empty text leaves the clipboard as it was; so does a clipboard that
    // cannot be opened.
    virtual void copyToClipboard(const stringw& text);
    // Empty when the clipboard cannot be opened or holds no text.
    [[nodiscard]] virtual stringw getTextFromClipboard();
    // False when the speed cannot be read; mhz may be null.
    virtual bool getProcessorSpeedMHz(u32* mhz);
    // Physical memory in KB; always true; either value may be null.
    virtual bool getSystemMemory(u32* totalKB, u32* availableKB);

protected:
    ~COSOperator() override = default;
};

}  // namespace kyr
