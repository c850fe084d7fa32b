// SPDX-License-Identifier: Apache-2.0
// A startup feature's two switches, the user's and the server's, and what
// it logs on the way.
#include <boost/make_shared.hpp>
#include <string>

#include "TestFeature.h"
#include "support/PalTest.h"

namespace {

// Builds an already parsed answer whose features/test element carries enabled="1" or "0", the
// attribute TestFeature reads into its server switch.
TiXmlDocument answer(bool enabled) {
    TiXmlDocument document;
    document.Parse(enabled ? "<startup><features><test enabled=\"1\"/></features></startup>"
                           : "<startup><features><test enabled=\"0\"/></features></startup>");
    return document;
}

class StartupFeatureTest : public PalTest {
protected:
    // What the controller does with a complete answer.
    void deliver(bool enabled) {
        // The order matters: parsing sets the server switch, and onStartupReady then decides from
        // both switches whether to start.
        feature->parseStartup(answer(enabled));
        feature->onStartupReady();
    }

    boost::shared_ptr<TestFeature> feature = boost::make_shared<TestFeature>();
};

TEST_F(StartupFeatureTest, RunsOnlyWhileUserAndServerBothSayYes) {
    deliver(true);
    EXPECT_TRUE(hasLogLine("StartupFeature::parseStartup()"));
    EXPECT_TRUE(hasLogLine("StartupFeature::onStartupReady()[!enabledByUser]"));
    // The server says yes but the user has not, so readiness only logs the reason and the start
    // hook stays untouched.
    EXPECT_EQ(0, feature->started);

    clearLog();
    feature->enableByUser(true);
    // Switching the user on after a ready answer reruns onStartupReady at once, which now finds
    // both switches on and starts the feature.
    EXPECT_EQ((std::vector<std::string>{"StartupFeature::enableByUser()[value: 1]",
                                        "StartupFeature::enableByUser()[onStartupReady]",
                                        "StartupFeature::onStartupReady()[enabled]"}),
              logLines());
    EXPECT_EQ(1, feature->started);

    clearLog();
    feature->enableByUser(true);
    // Enabling an already enabled feature only logs the value; it neither reruns readiness nor
    // starts it again.
    EXPECT_EQ((std::vector<std::string>{"StartupFeature::enableByUser()[value: 1]"}), logLines());
    deliver(true);
    EXPECT_EQ(2, feature->started) << "every enabling answer starts it again";

    // The server's switch alone does not stop a running feature.
    deliver(false);
    EXPECT_TRUE(hasLogLine("StartupFeature::onStartupReady()[!enabledFromStartup]"));
    EXPECT_EQ(0, feature->stopped);

    // Turning the user switch off runs the stop hook even though the last answer had already said
    // no.
    feature->enableByUser(false);
    EXPECT_EQ(1, feature->stopped);
}

TEST_F(StartupFeatureTest, UserSwitchBeforeAnyAnswerWaitsForTheServer) {
    feature->enableByUser(true);
    // With no answer yet, the user switch still triggers onStartupReady, which finds the server
    // switch off and waits.
    EXPECT_TRUE(hasLogLine("StartupFeature::onStartupReady()[!enabledFromStartup]"));
    EXPECT_EQ(0, feature->started);
    deliver(true);
    EXPECT_EQ(1, feature->started);

    boost::shared_ptr<TestFeature> never = boost::make_shared<TestFeature>();
    clearLog();
    // A feature the user never enabled logs the new value when switched off but does not run its
    // stop hook.
    never->enableByUser(false);
    EXPECT_EQ((std::vector<std::string>{"StartupFeature::enableByUser()[value: 0]"}), logLines());
    EXPECT_EQ(0, never->stopped);
}

}  // namespace
