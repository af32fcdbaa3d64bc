// The engine's two string classes: stringc (8-bit characters: names, keys,
// log text, file-format words) and stringw (16-bit UTF-16 code units: text the
// player sees, paths, XML content). Both keep short texts in an inline buffer
// and grow their heap block to the exact size asked for.
#pragma once

#include <concepts>
#include <memory>

#include "engine/core/types.h"

namespace kyr {

template <typename T>
class text_string;

using stringc = text_string<c8>;
using stringw = text_string<c16>;

template <typename T>
class text_string {
    static_assert(std::same_as<T, c8> || std::same_as<T, c16>);

    // The members for one width only say `requires std::same_as<T, c16>`
    // rather than naming kWide: some compilers do not look class members up
    // in the requires-clause of an out-of-line definition.
    static constexpr bool kWide = std::same_as<T, c16>;
    // The other character width: widened or narrowed while copying.
    using Other = std::conditional_t<kWide, c8, c16>;

public:
    // Inline capacity in characters, terminating NUL included.
    static constexpr u32 kInlineSize = kWide ? 8 : 16;
    // Length argument meaning "up to the first NUL".
    static constexpr u32 kUntilNul = 0xFFFFFFFFu;

    text_string() { assign(static_cast<const T*>(nullptr)); }
    text_string(const c8* text) { assign(text, kUntilNul); }
    text_string(const c16* text) { assign(text, kUntilNul); }
    text_string(const text_string& other) { *this = other; }
    ~text_string();

    // Number texts: locale-independent, '.' is always the decimal point.
    explicit text_string(f32 value);
    explicit text_string(s32 value);
    explicit text_string(u32 value)
        requires(!std::same_as<T, c16>);

    static text_string fromHex32(u32 value);
    static text_string fromUInt(u32 value)
        requires std::same_as<T, c16>;

    // The shared empty string that lookups finding nothing refer to.
    static const text_string& emptyString();

    void assign(const T* text, u32 length = kUntilNul);
    void assign(const Other* text, u32 length = kUntilNul);
    text_string& operator=(const text_string& other);
    text_string& operator=(const T* text) {
        assign(text);
        return *this;
    }
    text_string& operator=(const Other* text) {
        assign(text);
        return *this;
    }

    void reallocate(u32 newSize);

    const T* c_str() const { return data_; }
    u32 size() const { return used_ - 1; }
    bool empty() const { return used_ <= 1; }
    // Capacity in characters of the current block (kInlineSize while inline).
    u32 capacity() const { return allocated_; }
    T& operator[](u32 index) { return data_[index]; }
    const T& operator[](u32 index) const { return data_[index]; }

    void append(const T* text);
    void append(const text_string& other);
    void append(f32 value);
    void appendInt(s32 value);
    void appendUInt(u32 value);
    // Appends a NUL-terminated text (nothing for null); the number of
    // characters appended.
    u32 appendText(const T* text);
    void insertChar(c16 c, u32 index)
        requires std::same_as<T, c16>;

    bool operator<(const text_string& other) const;
    bool operator==(const text_string& other) const;
    bool operator==(const T* text) const;
    // The first n characters agree, or both texts end at the same place
    // before n with the same characters up to there. False for null.
    [[nodiscard]] bool equalsN(const T* text, u32 n) const;
    bool equalsIgnoreCase(const text_string& other) const
        requires std::same_as<T, c16>;

    s32 find(const c8* text) const
        requires std::same_as<T, c16>;
    s32 findLast(c16 c, s32 start = -1) const
        requires std::same_as<T, c16>;
    s32 findLastChar(const c16* list, u32 count) const
        requires std::same_as<T, c16>;
    s32 findFirstCharNotInList(const c8* list, u32 count) const
        requires std::same_as<T, c16>;

    text_string subString(u32 index, s32 length) const;
    text_string subString(u32 index) const
        requires std::same_as<T, c16>;

    // The count is cut to what lies after the index; the rest moves down.
    void erase(u32 index, u32 count);
    void trim();
    void makeLower()
        requires std::same_as<T, c16>;

private:
    bool isInline() const { return data_ == inline_; }
    T* allocateBlock(u32 size);
    void freeBlock(T* block, u32 size);
    // Installs a block of at least `size` characters for an assignment and
    // returns the block to free once the copy is done (null if none).
    T* prepareAssign(u32 size, u32& oldAllocated);
    template <typename U>
    void assignConverted(const U* text, u32 length);
    void appendRaw(const T* text, u32 length);

    T inline_[kInlineSize];
    T* data_ = nullptr;
    u32 allocated_ = 0;
    u32 used_ = 0;
    [[no_unique_address]] std::allocator<T> allocator_;
};

extern template class text_string<c8>;
extern template class text_string<c16>;

// emptyString<stringc>() and emptyString<stringw>().
template <typename S>
const S& emptyString() {
    return S::emptyString();
}

// Concatenations: each returns a new string.
stringc concat(const stringc& a, const stringc& b);
stringc operator+(const stringc& a, const stringc& b);
stringc operator+(const stringc& a, const c8* b);
stringc operator+(const c8* a, const stringc& b);
// Appends 16-bit text narrowed to its low bytes.
stringc concatWide(const stringc& a, const c16* b);
stringw operator+(const stringw& a, const stringw& b);
stringw operator+(const stringw& a, const c16* b);
stringw prepend(const c16* a, const stringw& b);
stringw operator+(const c16* a, const stringw& b);
// Appends 8-bit text widened byte by byte (sign-extended).
stringw operator+(const stringw& a, const c8* b);

}  // namespace kyr
