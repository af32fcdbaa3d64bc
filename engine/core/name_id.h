// Interned names: node, state, control, cue and resource names are compared
// as 32-bit ids handed out by a process-wide registry instead of as text.
// Ids depend on the order in which names are first seen, so they never go
// into files: stored formats carry the text.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/string_types.h"
#include "engine/core/text_hash.h"
#include "engine/core/types.h"

#include <algorithm>
#include <deque>
#include <type_traits>
#include <vector>

namespace kyr {

// The id of the empty name; every other id is 1 or more.
inline constexpr s32 kEmptyNameId = -1;

// Hands out ids 1, 2, 3, ... in first-use order; equal texts always get the
// same id. Names are case-sensitive and not trimmed. The process-wide
// registries are nameRegistry() and nameRegistryW(); a separate instance
// starts numbering afresh.
//
// A text is found by its hash in an open-addressing table of ids, so that
// interning costs one hash and, mostly, one comparison of texts, whatever
// the number of names; the texts live in a deque indexed by id, whose
// elements never move, so a text handed out stays valid.
template <class S>
class BasicNameRegistry {
public:
    using Char = std::remove_cvref_t<decltype(*S().c_str())>;

    BasicNameRegistry() { reset(); }

    BasicNameRegistry(const BasicNameRegistry&) = delete;
    BasicNameRegistry& operator=(const BasicNameRegistry&) = delete;

    // The id of name, interning it when new; kEmptyNameId for empty text.
    s32 intern(const S& name) { return intern(name.c_str(), name.size()); }
    // The same for the length units at text.
    s32 intern(const Char* text, u32 length) {
        if (length == 0) {
            return kEmptyNameId;
        }
        const u32 hash = hashText(text, length);
        u32 slot = hash & mask_;
        for (;;) {
            const Slot& at = slots_[slot];
            if (at.id == 0) break;
            if (at.hash == hash && at.length == length) {
                // A short name is compared in the slot itself, without a
                // visit to its text elsewhere in memory.
                const Char* known = length <= kSlotUnits ? at.units : names_[static_cast<size_t>(at.id - 1)].c_str();
                if (std::equal(text, text + length, known)) return at.id;
            }
            slot = (slot + 1) & mask_;
        }
        names_.emplace_back();
        names_.back().assign(text, length);
        ++lastId_;
        Slot& made = slots_[slot];
        made.hash = hash;
        made.id = lastId_;
        made.length = length;
        if (length <= kSlotUnits) std::copy(text, text + length, made.units);
        // Kept at most three quarters full: probes stay short, and the table
        // small enough to stay in the cache.
        if (static_cast<u64>(lastId_) * 4 > static_cast<u64>(slots_.size()) * 3) grow();
        return lastId_;
    }

    // The text of id; the shared empty string for kEmptyNameId and for ids
    // this registry never handed out.
    const S& text(s32 id) const {
        if (id < 1 || id > lastId_) {
            return S::emptyString();
        }
        return names_[static_cast<size_t>(id - 1)];
    }

    s32 lastId() const { return lastId_; }

    // Forgets every name: numbering starts again at 1. Every id handed out
    // before becomes meaningless, so only tests do this.
    void reset() {
        names_.clear();
        slots_.assign(kInitialSlots, Slot{});
        mask_ = kInitialSlots - 1;
        lastId_ = 0;
    }

private:
    static constexpr u32 kInitialSlots = 256;
    // Units of a name kept in its slot, which makes a slot 32 bytes.
    static constexpr u32 kSlotUnits = 20 / sizeof(Char);
    struct Slot {
        u32 hash = 0;
        s32 id = 0;  // 0: free
        u32 length = 0;
        Char units[kSlotUnits] = {};
    };

    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        mask_ = static_cast<u32>(slots_.size() - 1);
        for (const Slot& s : old) {
            if (s.id == 0) continue;
            u32 slot = s.hash & mask_;
            while (slots_[slot].id != 0) slot = (slot + 1) & mask_;
            slots_[slot] = s;
        }
    }

    std::deque<S> names_;  // the text of id n at n - 1
    std::vector<Slot> slots_;
    u32 mask_ = 0;
    s32 lastId_ = 0;
};

using NameRegistry = BasicNameRegistry<stringc>;
using NameRegistryW = BasicNameRegistry<stringw>;

// The process-wide registries, built on first use.
NameRegistry& nameRegistry();
NameRegistryW& nameRegistryW();

// Id of an interned 8-bit name.
class NameId {
public:
    constexpr NameId() = default;
    NameId(const stringc& name) : id_(nameRegistry().intern(name)) {}
    // The id of the length characters at text, interned without a copy
    // when the name is known.
    NameId(const c8* text, u32 length) : id_(nameRegistry().intern(text, length)) {}

    // An id as it is, without interning (the empty name for kEmptyNameId).
    [[nodiscard]] static constexpr NameId fromId(s32 id) {
        NameId n;
        n.id_ = id;
        return n;
    }

    [[nodiscard]] constexpr s32 getId() const { return id_; }
    [[nodiscard]] constexpr bool empty() const { return id_ == kEmptyNameId; }
    [[nodiscard]] const stringc& str() const { return nameRegistry().text(id_); }

    constexpr bool operator==(const NameId& other) const { return id_ == other.id_; }
    // Unsigned order, as the containers order integer keys: the empty name
    // sorts after every other.
    constexpr bool operator<(const NameId& other) const {
        return static_cast<u32>(id_) < static_cast<u32>(other.id_);
    }

private:
    s32 id_ = kEmptyNameId;
};

// Id of an interned 16-bit name, numbered independently of NameId.
class NameIdW {
public:
    constexpr NameIdW() = default;
    NameIdW(const stringw& name) : id_(nameRegistryW().intern(name)) {}

    [[nodiscard]] static constexpr NameIdW fromId(s32 id) {
        NameIdW n;
        n.id_ = id;
        return n;
    }

    [[nodiscard]] constexpr s32 getId() const { return id_; }
    [[nodiscard]] constexpr bool empty() const { return id_ == kEmptyNameId; }
    [[nodiscard]] const stringw& str() const { return nameRegistryW().text(id_); }

    constexpr bool operator==(const NameIdW& other) const { return id_ == other.id_; }
    constexpr bool operator<(const NameIdW& other) const {
        return static_cast<u32>(id_) < static_cast<u32>(other.id_);
    }

private:
    s32 id_ = kEmptyNameId;
};

// The key of a loaded resource: the object that manages it (or none), the id
// of its 16-bit name and a 32-bit id. The owner is only compared, never
// followed.
struct ResourceKey {
    const void* owner = nullptr;
    NameIdW nameId;
    u32 id = 0;

    ResourceKey() = default;
    ResourceKey(const void* keyOwner, const stringw& name, u32 keyId = 0)
        : owner(keyOwner), nameId(name), id(keyId) {}

    // The 16-bit text of the name.
    [[nodiscard]] const stringw& name() const { return nameId.str(); }

    bool operator==(const ResourceKey& other) const {
        return owner == other.owner && nameId == other.nameId && id == other.id;
    }
    bool operator<(const ResourceKey& other) const {
        if (!(nameId == other.nameId)) return nameId < other.nameId;
        if (owner != other.owner) {
            return reinterpret_cast<std::uintptr_t>(owner) <
                   reinterpret_cast<std::uintptr_t>(other.owner);
        }
        return id < other.id;
    }
};

// The ';'-separated names of text, each trimmed of blanks and interned, in
// order. An empty piece gives the empty name unless skipEmpty is set; an
// empty text gives no names.
[[nodiscard]] array<NameId> splitNames(const stringc& text, bool skipEmpty);

}  // namespace kyr
