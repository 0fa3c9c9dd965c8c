// The workers' mailbox: records come out oldest first, a replacing put keeps only the newest,
// records put in from several threads at once all come out exactly once, and a sender can take
// back its own record while it is still there.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "core/mailbox.hpp"

namespace brim {
namespace {

TEST(Mailbox, OldestFirstReplaceAndPutBack) {
    Mailbox<int> box;
    EXPECT_EQ(box.take(), nullptr) << "an empty mailbox gives nothing";
    box.put(nullptr);
    EXPECT_TRUE(box.empty());
    box.put(std::make_unique<int>(1));
    box.put(std::make_unique<int>(2));
    auto first = box.take();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, 1);
    box.put_back(std::move(first));
    EXPECT_EQ(*box.take(), 1) << "a record put back comes out first again";
    box.replace(std::make_unique<int>(3));
    EXPECT_EQ(*box.take(), 3);
    EXPECT_EQ(box.take(), nullptr) << "replace left no older record";
}

TEST(Mailbox, RecordsFromManyThreadsComeOutOnce) {
    Mailbox<int> box;
    constexpr int threads = 8, each = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&box, t] {
            for (int i = 0; i < each; ++i)
                box.put(std::make_unique<int>(t * each + i));
        });
    }
    std::set<int> seen;
    auto drain = [&] {
        while (auto item = box.take())
            EXPECT_TRUE(seen.insert(*item).second) << *item << " came out twice";
    };
    for (int i = 0; i < 100; ++i)
        drain();
    for (std::thread& w : workers)
        w.join();
    drain();
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(threads * each));
}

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
