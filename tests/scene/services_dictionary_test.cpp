// The dictionary the engine services hold: made once the scene library has
// installed its maker, kept for every later request, fresh with fresh
// services.
#include "engine/device/engine_services.h"
#include "engine/scene/dictionary.h"

#include <gtest/gtest.h>

namespace kyr {
namespace {

class ServicesDictionaryTest : public ::testing::Test {
protected:
    ~ServicesDictionaryTest() override {
        installServicesDictionary();
        test::resetServices();
    }
};

TEST_F(ServicesDictionaryTest, NoneWithoutTheMakerThenOneKeptDictionaryPerServices) {
    setDictionaryMaker(nullptr);
    test::resetServices();
    EXPECT_EQ(getServices().getDictionary(), nullptr);

    // Installed later: the same services make it on the next request.
    installServicesDictionary();
    CDictionary* dictionary = getServices().getDictionary();
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(getServices().getDictionary(), dictionary);

    dictionary->setText("user_name", stringw(u"Anna"));
    EXPECT_TRUE(getServices().getDictionary()->lookup("user_name") == u"Anna");
    EXPECT_TRUE(getServices().getDictionary()->expand(stringw(u"Hi %user_name%!")) == u"Hi Anna!");

    // Fresh services start with an empty dictionary of their own.
    test::resetServices();
    ASSERT_NE(getServices().getDictionary(), nullptr);
    EXPECT_TRUE(getServices().getDictionary()->lookup("user_name") == u"%user_name%");
}

TEST_F(ServicesDictionaryTest, InstallingTwiceKeepsTheDictionaryAlreadyMade) {
    installServicesDictionary();
    test::resetServices();
    CDictionary* first = getServices().getDictionary();
    ASSERT_NE(first, nullptr);
    first->setText("k", stringw(u"v"));
    installServicesDictionary();
    EXPECT_EQ(getServices().getDictionary(), first);
    EXPECT_TRUE(getServices().getDictionary()->lookup("k") == u"v");
}

}  // namespace
}  // namespace kyr
