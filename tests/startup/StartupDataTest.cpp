// SPDX-License-Identifier: Apache-2.0
#include <string>

#include "startup/StartupData.h"
#include "support/PalTest.h"

namespace {

using Startup::StartupData;

class StartupDataTest : public PalTest {};

// lang joins the locale's language and country with a hyphen, so "de" and "AT" give "de-AT"; after
// the locale changes, cacheLang reads it again.
TEST_F(StartupDataTest, StartsEmptyAndUnreadyWithTheLocaleAsLanguage) {
    pal::setLocale("de", "AT");
    StartupData* data = StartupData::getInstance();
    // getInstance hands back the same pointer on each call, so every test below works on one
    // shared object.
    EXPECT_EQ(data, StartupData::getInstance());
    EXPECT_EQ("startup", data->startupPath);
    EXPECT_TRUE(data->uuid.empty());
    EXPECT_TRUE(data->hosts.empty());
    EXPECT_FALSE(data->startupReady);
    EXPECT_EQ("de-AT", data->lang);

    pal::setLocale("fr", "CA");
    data->cacheLang();
    EXPECT_EQ("fr-CA", data->lang);
}

TEST_F(StartupDataTest, StoredHostsEndWithOneSlash) {
    StartupData* data = StartupData::getInstance();
    const struct {
        const char* given;
        const char* stored;
    } cases[] = {
        {"http://a.example/api", "http://a.example/api/"},
        {"http://a.example/api/", "http://a.example/api/"},
        {"", ""},
    };
    // Each case writes and reads back the same type: a missing trailing slash is added, an
    // existing one is not doubled, and an empty host stays empty instead of becoming "/".
    for (const auto& c : cases) {
        data->setHost(StartupData::HOST_TILES, c.given);
        EXPECT_EQ(c.stored, data->getHost(StartupData::HOST_TILES)) << c.given;
    }
}

TEST_F(StartupDataTest, AbsentTypeFallsBackToTheDefaultHostAndLaterHostsReplaceEarlierOnes) {
    StartupData* data = StartupData::getInstance();
    data->setHost(StartupData::HOST_DEFAULT, "http://default.example");
    // No search host is stored yet, so the lookup falls back to the default entry.
    EXPECT_EQ("http://default.example/", data->getHost(StartupData::HOST_SEARCH));

    data->setHost(StartupData::HOST_SEARCH, "http://search.example");
    EXPECT_EQ("http://search.example/", data->getHost(StartupData::HOST_SEARCH));
    data->setHost(StartupData::HOST_SEARCH, "http://search2.example/");
    EXPECT_EQ("http://search2.example/", data->getHost(StartupData::HOST_SEARCH));
    // Replacing the search host leaves the default entry alone, and it still serves other types
    // such as cellid.
    EXPECT_EQ("http://default.example/", data->getHost(StartupData::HOST_CELLID));
}

TEST_F(StartupDataTest, NoHostAtAllAssertsAndGivesAnEmptyHost) {
    // Neither the asked type nor a default is stored, so the failed lookup raises this assertion
    // and getHost returns an empty string.
    EXPECT_EQ("", StartupData::getInstance()->getHost(StartupData::HOST_STARTUP));
    expectAssertion("it != hosts.end()");
}

}  // namespace
