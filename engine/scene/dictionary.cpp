// Text lookup, reference expansion, parameter markers and the two XML forms
// of the dictionary.
#include "engine/scene/dictionary.h"

#include "engine/core/logger.h"
#include "engine/core/xml_reader.h"
#include "engine/device/engine_services.h"

#include <string>

namespace kyr {

namespace {

// Keeps texts under short narrow-string keys and builds finished texts out of them. Loading walks
// an XML document and hands each known section to its own reader, and both readers store through
// setText, so a later entry for a key wins. All reading goes through lookup: expand calls it for
// each reference it finds, and format calls it once and then fills the markers. A missing key
// yields a visible placeholder instead of a failure, so callers have no error to handle.
void appendRange(std::u16string& out, const stringw& text, u32 begin, u32 end) {
    out.append(text.c_str() + begin, end - begin);
}

// Goes through a null-terminated pointer, so a zero character inside the text would end the result
// there.
stringw toStringW(const std::u16string& text) { return stringw(text.c_str()); }

}  // namespace

stringw CDictionary::expand(const stringw& text) const {
    const u32 length = text.size();
    // Two characters are the least a reference or "%%" can take, so a lone "%" comes back
    // unchanged.
    if (length < 2) return text;
    std::u16string out;
    u32 i = 0;
    // The last character never opens a reference.
    while (i + 1 < length) {
        const c16 c = text[i];
        if (c != u'%') {
            out.push_back(c);
            ++i;
            continue;
        }
        // Tested before the search for a closing "%", which would otherwise take "%%" as a
        // reference with an empty name.
        if (text[i + 1] == u'%') {
            out.push_back(u'%');
            i += 2;
            continue;
        }
        u32 close = i + 1;
        while (close < length && text[close] != u'%') ++close;
        if (close == length) {
            // Unclosed: the rest of the text is dropped.
            return toStringW(out);
        }
        // In "a%Key%b" the opening "%" is at 1 and close stops at 5, so the name is the 3
        // characters from 2; i then moves to 6 and the "b" is left for the append after the loop.
        const stringw name = text.subString(i + 1, static_cast<s32>(close - i - 1));
        const stringw found = lookup(stringc(name.c_str()));
        out.append(found.c_str(), found.size());
        i = close + 1;
    }
    // Adds a last character that the loop did not reach: "100%" keeps its final "%", while a text
    // that ends in a closed reference has i equal to length and adds nothing.
    if (i < length) appendRange(out, text, i, length);
    return toStringW(out);
}

stringw CDictionary::lookup(const stringc& key) const {
    auto it = entries_.find(key);
    if (!it.atEnd()) return it->value;
    // insert tells whether the key is new to the set, which limits the warning to the first miss.
    // An empty key is never logged and gives "%%".
    if (!key.empty() && reportedMissing_.insert(std::string(key.c_str(), key.size())).second) {
        getLogger()->writeString(stringc("Missing dictionary key \"") + key + "\"", 2);
    }
    stringw missing(u"%");
    missing = missing + key.c_str();
    missing = missing + u"%";
    return missing;
}

stringw CDictionary::format(const stringc& key, const stringw& p1, const stringw& p2, const stringw& p3,
                            const stringw& p4) const {
    const stringw text = lookup(key);
    const u32 length = text.size();
    if (length < 2) return text;
    // Holds pointers, so no parameter is copied; they stay valid because the caller's strings
    // outlive the call.
    const stringw* parameters[] = {&p1, &p2, &p3, &p4};
    constexpr u32 kMaxMarkers = 4;
    std::u16string out;
    u32 last = 0;
    u32 used = 0;
    // Stops after four markers, since parameters has four entries; a fifth "#p" stays in the text
    // as written.
    for (u32 i = 0; i + 1 < length && used < kMaxMarkers; ++i) {
        if (text[i] != u'#' || (text[i + 1] != u'p' && text[i + 1] != u'P')) continue;
        // last is the end of what has been copied so far. For "#p of #P" with "3" and "5", the
        // second marker is at 6, so the range 2 to 6 gives " of " and the result is "3 of 5".
        appendRange(out, text, last, i);
        const stringw& parameter = *parameters[used++];
        out.append(parameter.c_str(), parameter.size());
        last = i + 2;
        // Together with the loop's own step this passes both characters of the marker.
        ++i;
    }
    appendRange(out, text, last, length);
    return toStringW(out);
}

void CDictionary::setText(const stringc& key, const stringw& text) { entries_[key] = text; }

bool CDictionary::load(XmlReader* reader) {
    if (!reader) return false;
    while (reader->read()) {
        if (reader->getNodeType() != XmlNodeType::Element) continue;
        // An empty section element has no end tag to stop at.
        if (reader->isEmptyElement()) continue;
        const stringw& name = reader->getNodeName();
        if (name == u"Dictionary") {
            // The section reader consumes nodes up to its end tag, so this loop goes on with
            // whatever follows the section.
            readStrings(*reader);
        } else if (name == u"texts") {
            readPhrases(*reader);
        }
    }
    return true;
}

// Remembers the key of the open "s" element until its text or its end tag arrives. Whitespace
// between elements is skipped because no key is awaited there.
void CDictionary::readStrings(XmlReader& reader) {
    stringc awaited;
    bool awaiting = false;
    while (reader.read()) {
        const XmlNodeType type = reader.getNodeType();
        if (type == XmlNodeType::Element && reader.getNodeName() == u"s") {
            const stringc key(reader.getAttributeValue(u"n").c_str());
            // A new "s" gives up a key still waiting for its text, so later text cannot land under
            // the earlier key.
            awaiting = false;
            if (key.empty()) continue;
            if (reader.isEmptyElement()) {
                // "<s n=.../>" holds no text: the whitespace after the tag
                // belongs to the document, not to the key.
                setText(key, stringw());
                continue;
            }
            awaited = key;
            awaiting = true;
        } else if (type == XmlNodeType::Text && awaiting) {
            // For a text node the reader gives the text itself through getNodeName. Only the first
            // text node of an element is stored.
            setText(awaited, reader.getNodeName());
            awaiting = false;
        } else if (type == XmlNodeType::ElementEnd) {
            const stringw& name = reader.getNodeName();
            if (name == u"s" && awaiting) {
                // "<s n=...></s>" has no text node, so the empty text is stored here; lookup then
                // finds the key and reports nothing missing.
                setText(awaited, stringw());
                awaiting = false;
            } else if (name == u"Dictionary") {
                return;
            }
        }
    }
}

// Key and text are both attributes of one element, so nothing has to be remembered between nodes.
void CDictionary::readPhrases(XmlReader& reader) {
    while (reader.read()) {
        const XmlNodeType type = reader.getNodeType();
        if (type == XmlNodeType::Element && reader.getNodeName() == u"phrase") {
            setText(stringc(reader.getAttributeValue(u"tag").c_str()), reader.getAttributeValue(u"text"));
        } else if (type == XmlNodeType::ElementEnd && reader.getNodeName() == u"texts") {
            return;
        }
    }
}

// The set of reported keys is kept, so a key already warned about stays silent after a reload.
void CDictionary::clear() { entries_.clear(); }

namespace {

DictionaryHolder makeServicesDictionary() { return holdForServices(makeRef<CDictionary>()); }

}  // namespace

void installServicesDictionary() { setDictionaryMaker(&makeServicesDictionary); }

}  // namespace kyr
