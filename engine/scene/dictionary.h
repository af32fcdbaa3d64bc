// The texts shown to the player, keyed by short names: references written as
// "%Key%" in scene files and game code are expanded through it, and texts
// with "#p" markers take parameters.
#pragma once

#include "engine/core/map.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"

#include <string>
#include <unordered_set>

namespace kyr {

class XmlReader;

class CDictionary : public virtual RefCounted {
public:
    CDictionary() = default;

    CDictionary(const CDictionary&) = delete;
    CDictionary& operator=(const CDictionary&) = delete;

    // Every "%Key%" replaced by the key's text (not expanded again); "%%"
    // gives one "%"; a "%" that is never closed drops the rest of the text.
    [[nodiscard]] virtual stringw expand(const stringw& text) const;
    // The key's text; "%" + key + "%" when the key is absent, so that a
    // reference to a missing key shows itself. An absent key is a missing
    // text: said once per key, at warning level.
    [[nodiscard]] virtual stringw lookup(const stringc& key) const;
    // The key's text with its first four "#p"/"#P" markers replaced by the
    // parameters in order. Only the key's own text is scanned: a parameter
    // that holds a marker is emitted as it is.
    [[nodiscard]] virtual stringw format(const stringc& key, const stringw& p1, const stringw& p2,
                                         const stringw& p3, const stringw& p4) const;
    virtual void setText(const stringc& key, const stringw& text);
    // Reads every "Dictionary" ("s" elements) and "texts" ("phrase" elements)
    // section of the document over what is stored; keys read replace the
    // texts of the same keys. False only without a reader.
    virtual bool load(XmlReader* reader);
    virtual void clear();

    [[nodiscard]] u32 getCount() const { return entries_.size(); }

protected:
    ~CDictionary() override = default;

private:
    void readStrings(XmlReader& reader);
    void readPhrases(XmlReader& reader);

    map<stringc, stringw> entries_;
    mutable std::unordered_set<std::string> reportedMissing_;
};

// Lets the engine services make their dictionary as a CDictionary
// (getServices().getDictionary()). Called at start-up; calling it again
// changes nothing.
void installServicesDictionary();

}  // namespace kyr
