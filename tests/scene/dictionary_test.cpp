// The dictionary: reference expansion, parameter markers and the two XML
// forms, loaded over each other.
#include "engine/scene/dictionary.h"

#include "engine/core/text_convert.h"
#include "engine/core/xml_reader.h"
#include "tests/support/log_capture.h"
#include "tests/support/xml_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyr {
namespace {

std::string utf8(const stringw& text) { return toUtf8(text); }
stringw wide(const std::string& text) { return fromUtf8(text.c_str()); }

RefHandle<CDictionary> dictionaryWith(std::initializer_list<std::pair<const char*, const char*>> entries) {
    RefHandle<CDictionary> dictionary = makeRef<CDictionary>();
    for (const auto& [key, text] : entries) dictionary->setText(key, wide(text));
    return dictionary;
}

TEST(Dictionary, ExpandReplacesReferencesOnce) {
    RefHandle<CDictionary> dictionary =
        dictionaryWith({{"Points", "42"}, {"Loop", "%Points%"}, {"Empty", ""}, {"Grüße", "hi"}});
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"a", "a"},
        {"%", "%"},
        {"%%", "%"},
        {"Score: %Points%", "Score: 42"},
        {"%Points%%Points%", "4242"},
        {"100%%", "100%"},
        {"x%%y", "x%y"},
        {"100%", "100%"},          // a final "%" opens nothing
        {"a%b", "a"},              // unclosed: the rest is dropped
        {"a%b%c%", "a%b%c%"},      // "b" is no key: it shows itself, and the last "%" stays
        {"%Title%", "%Title%"},    // a missing key shows itself
        {"[%Loop%]", "[%Points%]"},  // the text found is not expanded again
        {"<%Empty%>", "<>"},
        {"%%Points%%", "%Points%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8(dictionary->expand(wide(c.text))), c.expected) << c.text;
    }
}

TEST(Dictionary, LookupOfAMissingKeyShowsTheKey) {
    RefHandle<CDictionary> dictionary = dictionaryWith({{"Title", "Kingdom"}});
    test::LogCapture log;
    EXPECT_EQ(utf8(dictionary->lookup("Title")), "Kingdom");
    EXPECT_EQ(utf8(dictionary->lookup("title")), "%title%");
    // A missing text is said once, however often it is asked for.
    EXPECT_EQ(utf8(dictionary->expand(wide("%title%"))), "%title%");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"WRN: Missing dictionary key \"title\""});
    EXPECT_EQ(utf8(dictionary->lookup("")), "%%");
    dictionary->setText("Title", wide("Realm"));
    EXPECT_EQ(utf8(dictionary->lookup("Title")), "Realm");
    dictionary->clear();
    EXPECT_EQ(utf8(dictionary->lookup("Title")), "%Title%");
}

TEST(Dictionary, FormatFillsUpToFourMarkersFromTheKeysOwnText) {
    RefHandle<CDictionary> dictionary = dictionaryWith({
        {"Of", "#p of #P"},
        {"Five", "#p#p#P#p#p"},
        {"Hash", "50# #x ##p"},
        {"Short", "#"},
        {"Greeting", "Hello #p, you have #p coins"},
        {"None", "no markers"},
    });
    const struct {
        const char* key;
        const char* p1;
        const char* p2;
        const char* expected;
    } cases[] = {
        {"Of", "3", "10", "3 of 10"},
        {"Five", "a", "b", "ab#p"},     // p3 and p4 are empty; the fifth marker stays
        {"Hash", "X", "", "50# #x #X"}, // a marker needs both characters
        {"Short", "X", "", "#"},
        {"None", "X", "", "no markers"},
        // A player's name holding a marker is not substituted again.
        {"Greeting", "#p#P", "7", "Hello #p#P, you have 7 coins"},
        {"Missing", "X", "", "%Missing%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8(dictionary->format(c.key, wide(c.p1), wide(c.p2), stringw(), stringw())), c.expected)
            << c.key;
    }
    EXPECT_EQ(utf8(dictionary->format("Five", wide("1"), wide("2"), wide("3"), wide("4"))), "1234#p");
}

TEST(Dictionary, LoadsBothFormsAndLaterFilesReplaceKeys) {
    RefHandle<CDictionary> dictionary = makeRef<CDictionary>();
    EXPECT_FALSE(dictionary->load(nullptr));
    // The empty-element "s" is followed by a run of whitespace that the
    // reader reports as text: it must not become the key's text.
    auto first = test::xmlReaderFor(
        "<root>\n"
        "<Dictionary>\n"
        "  <s n=\"Title\">Kingdom &amp; Castle</s>\n"
        "  <s n=\"Blank\"/>\n"
        "      <s n=\"Closed\"></s>\n"
        "  <s n=\"\">ignored</s>\n"
        "  <s n=\"Keep\">old</s>\n"
        "  <other>not a text</other>\n"
        "</Dictionary>\n"
        "<texts/>\n"
        "<texts>\n"
        "  <phrase tag=\"Yes\" text=\"Oui\"/>\n"
        "</texts>\n"
        "<s n=\"Outside\">not in a section</s>\n"
        "</root>\n");
    EXPECT_TRUE(dictionary->load(first.get()));
    EXPECT_EQ(utf8(dictionary->lookup("Title")), "Kingdom & Castle");
    EXPECT_EQ(utf8(dictionary->lookup("Blank")), "");
    EXPECT_EQ(utf8(dictionary->lookup("Closed")), "");
    EXPECT_EQ(utf8(dictionary->lookup("Yes")), "Oui");
    EXPECT_EQ(utf8(dictionary->lookup("Outside")), "%Outside%");
    EXPECT_EQ(dictionary->getCount(), 5u);

    auto second = test::xmlReaderFor(
        "<texts><phrase tag=\"Title\" text=\"Royaume\"/></texts>"
        "<Dictionary><s n=\"Yes\">Ja</s></Dictionary>");
    EXPECT_TRUE(dictionary->load(second.get()));
    EXPECT_EQ(utf8(dictionary->lookup("Title")), "Royaume");
    EXPECT_EQ(utf8(dictionary->lookup("Yes")), "Ja");
    EXPECT_EQ(utf8(dictionary->lookup("Keep")), "old");

    // A document with nothing in it still loads.
    auto empty = test::xmlReaderFor("<nothing/>");
    EXPECT_TRUE(dictionary->load(empty.get()));
    EXPECT_EQ(dictionary->getCount(), 5u);
}

}  // namespace
}  // namespace kyr
