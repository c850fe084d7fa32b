// SPDX-License-Identifier: Apache-2.0
#include "support/PalTest.h"
#include "util/Logger.h"

namespace {

class LoggerTest : public PalTest {
protected:
    // Restores the static level so a threshold set in one test does not filter logging in later
    // ones.
    void TearDown() override {
        Logger::level = savedLevel;
        PalTest::TearDown();
    }
    // Captured when the fixture is built, before the test body changes the level.
    int savedLevel = Logger::level;
};

}  // namespace

TEST_F(LoggerTest, WritesFormattedMessagesUpToTheLevelWhichDefaultsToAll) {
    // Logged before any level is set, so this line passing shows that the default admits Debug.
    Logger::log(Logger::Debug, "tile %d of %s", 3, "z12");
    EXPECT_TRUE(hasLogLine("tile 3 of z12"));

    Logger::level = Logger::Warning;
    clearLog();
    Logger::log(Logger::Error, "error");
    Logger::log(Logger::Warning, "warning");
    Logger::log(Logger::Info, "info");
    Logger::log(Logger::Debug, "debug");
    // At Warning, Error and Warning pass while Info and Debug are dropped, and lines keep the
    // order they were logged in.
    EXPECT_EQ((std::vector<std::string>{"error", "warning"}), logLines());
}
