// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>
#include <string>

#include "util/callback.h"

namespace {

// Two instances give method callbacks distinct receivers; add and subtract return the new running
// total.
class Counter {
public:
    int add(int amount) { return total += amount; }
    int subtract(int amount) { return total -= amount; }
    void reset() { total = 0; }
    int total = 0;
};

// remember records its argument so a test can see that a function callback really ran.
int lastSeen = 0;
int remember(int value) {
    return lastSeen = value;
}
// Takes the shared_ptr by value, so the use count checked after the call shows whether anything
// kept a reference.
int readShared(boost::shared_ptr<int> pointer) {
    return *pointer;
}

typedef callback<int (*)(int)> IntCallback;

}  // namespace

TEST(CallbackTest, EmptyCallbackDoesNothingAndReturnsValueInitialisedResult) {
    // An empty callback returns a value-initialised result: 0, false, a null pointer or an empty
    // string, and the void form simply returns.
    EXPECT_EQ(0, IntCallback()(42));
    EXPECT_FALSE((callback<bool (*)()>()()));
    EXPECT_EQ(nullptr, (callback<boost::shared_ptr<std::string> (*)()>()()));
    EXPECT_EQ("", (callback<std::string (*)(const std::string&)>()("x")));
    callback<void (*)()>()();
}

TEST(CallbackTest, MethodAndFunctionCallbacksCallTheirTargetAsDoTheirCopies) {
    Counter counter;
    IntCallback add = IntCallback::make<Counter, &Counter::add>(&counter);
    IntCallback copy = add;
    EXPECT_EQ(5, add(5));
    // The copy calls the same receiver, so 5 followed by 3 leaves the one counter at 8.
    EXPECT_EQ(8, copy(3));
    EXPECT_EQ(8, counter.total);
    // The trailing () calls the temporary callback at once, resetting the counter through it.
    callback<void (*)()>::make<Counter, &Counter::reset> (&counter)();
    EXPECT_EQ(0, counter.total);

    EXPECT_EQ(7, IntCallback::make<&remember>()(7));
    EXPECT_EQ(7, lastSeen);
    // A function callback ignores the object word.
    EXPECT_EQ(9, IntCallback(&lastSeen, &IntCallback::func_converter<&remember>)(9));
    // Arguments are passed through without keeping a copy.
    boost::shared_ptr<int> value(new int(4));
    EXPECT_EQ(4, (callback<int (*)(boost::shared_ptr<int>)>::make<&readShared>()(value)));
    // A use count of 1 after the call means neither the callback nor its argument forwarding still
    // holds the pointer.
    EXPECT_EQ(1, value.use_count());
}

TEST(CallbackTest, EqualOnlyWhenReceiverAndTrampolineMatch) {
    Counter first;
    Counter second;
    IntCallback firstAdd = IntCallback::make<Counter, &Counter::add>(&first);

    // Equality needs both the same receiver pointer and the same member trampoline, so a different
    // object or a different member compares unequal.
    EXPECT_TRUE(firstAdd == (IntCallback::make<Counter, &Counter::add>(&first)));
    EXPECT_FALSE(firstAdd == (IntCallback::make<Counter, &Counter::add>(&second)));
    EXPECT_FALSE(firstAdd == (IntCallback::make<Counter, &Counter::subtract>(&first)));
    EXPECT_TRUE(firstAdd != IntCallback());
    EXPECT_TRUE(IntCallback() == IntCallback());
    // Function callbacks have no receiver, so two made from the same function compare equal.
    EXPECT_TRUE(IntCallback::make<&remember>() == IntCallback::make<&remember>());
}
