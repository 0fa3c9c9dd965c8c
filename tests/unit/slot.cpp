// The state slot: one handler at a time; a re-entrant message sees the state as in use, and an
// empty slot gives nothing.
#include <gtest/gtest.h>

#include "core/slot.hpp"

namespace brim {
namespace {

TEST(Slot, AReentrantUseSeesTheStateInUseUntilTheFirstEnds) {
    Slot<int> slot;
    EXPECT_FALSE(SlotUse<int>(slot)) << "an empty slot gives nothing";
    put_in(slot, std::make_unique<int>(7));
    {
        SlotUse<int> outer(slot);
        ASSERT_TRUE(outer);
        EXPECT_EQ(*outer, 7);
        SlotUse<int> inner(slot);  // a message dispatched by a modal loop inside the handler
        EXPECT_FALSE(inner);
    }
    SlotUse<int> again(slot);
    EXPECT_TRUE(again);
}

TEST(Slot, TakingTheValueOutLeavesLateMessagesWithoutState) {
    Slot<int> slot;
    put_in(slot, std::make_unique<int>(3));
    auto value = take_out(slot);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, 3);
    EXPECT_FALSE(SlotUse<int>(slot));
}

TEST(Slot, AStateGivenBackAfterARefusedUseCallsFreedOnce) {
    Slot<int> slot;
    int freed = 0;
    slot.freed = [&] { ++freed; };
    put_in(slot, std::make_unique<int>(1));
    { SlotUse<int> alone(slot); }
    EXPECT_EQ(freed, 0) << "no use was refused";
    {
        SlotUse<int> outer(slot);
        { SlotUse<int> refused(slot); }
        { SlotUse<int> refused_again(slot); }
        EXPECT_EQ(freed, 0) << "not while the state is still held";
    }
    EXPECT_EQ(freed, 1);
    { SlotUse<int> later(slot); }
    EXPECT_EQ(freed, 1);
}

}  // namespace
}  // namespace brim
