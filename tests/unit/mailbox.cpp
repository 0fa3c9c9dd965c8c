// The workers' mailbox: records come out oldest first, and a sender can take back its own record
// while it is still there.
#include <gtest/gtest.h>

#include <memory>

#include "core/mailbox.hpp"

namespace brim {
namespace {

TEST(Mailbox, ASenderTakesBackOnlyItsOwnRecordAndOnlyWhileItIsThere) {
    Mailbox<int> box;
    auto first = std::make_unique<int>(1), second = std::make_unique<int>(2),
         third = std::make_unique<int>(3);
    const int *a = first.get(), *b = second.get(), *c = third.get();
    box.put(std::move(first));
    box.put(std::move(second));
    box.put(std::move(third));

    const std::unique_ptr<int> back = box.withdraw(b);
    ASSERT_EQ(back.get(), b);
    EXPECT_EQ(box.withdraw(b), nullptr) << "gone once withdrawn";

    EXPECT_EQ(box.take().get(), a);
    EXPECT_EQ(box.withdraw(a), nullptr) << "taken by the receiver already";
    EXPECT_EQ(box.take().get(), c);
    EXPECT_TRUE(box.empty());
    EXPECT_EQ(box.withdraw(nullptr), nullptr);
}

}  // namespace
}  // namespace brim
