// Test WAV files.
#include "tests/support/wav_files.h"

#include <cmath>

namespace kyr::test {

namespace {

// Appends the low `bytes` bytes of v, lowest first: 0x1234 in two bytes gives 34 12.
void putLittle(std::string& out, u32 v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::string monoWav(const std::string& samples, u32 rate) {
    std::string wav = "RIFF";
    // The header is 44 bytes, and this size leaves out the RIFF tag and itself: 44 - 8 = 36.
    putLittle(wav, 36 + static_cast<u32>(samples.size()), 4);
    wav += "WAVEfmt ";
    putLittle(wav, 16, 4);
    putLittle(wav, 1, 2);  // PCM
    putLittle(wav, 1, 2);  // mono
    putLittle(wav, rate, 4);
    // Bytes per second: one channel of two bytes per frame.
    putLittle(wav, rate * 2, 4);
    putLittle(wav, 2, 2);
    putLittle(wav, 16, 2);
    wav += "data";
    putLittle(wav, static_cast<u32>(samples.size()), 4);
    return wav + samples;
}

std::string sineWav(u32 frames, u32 rate, f64 amplitude) {
    std::string samples;
    for (u32 i = 0; i < frames; ++i) {
        const f64 s = amplitude * std::sin(2.0 * 3.14159265358979323846 * 440.0 * i / rate);
        // The mask keeps the low half of the two's complement value, so -32767 is stored as
        // 0x8001.
        putLittle(samples, static_cast<u32>(static_cast<s32>(std::lround(s * 32767.0))) & 0xFFFF, 2);
    }
    return monoWav(samples, rate);
}

}  // namespace kyr::test
