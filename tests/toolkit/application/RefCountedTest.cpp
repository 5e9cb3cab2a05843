// Intrusive reference counting: holders add and drop references, the last one deletes the object
// once, and assignments never free an object that is still needed.
#include "toolkit/application/RefCounted.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

// Counts its deletions in a counter that outlives it.
class VTracked : public VRefCounted
{
public:
    explicit VTracked(int& deletions) : Deletions(&deletions) {}
    ~VTracked() override { ++*Deletions; }

    VRefCountPtr<VTracked> Child;

private:
    int* Deletions;
};

TEST(RefCounted, HoldersCountTheirReferencesAndTheLastDeletes)
{
    int deletions = 0;
    auto* object = new VTracked(deletions);
    EXPECT_EQ(object->RefCount(), 0);
    {
        VRefCountPtr<VTracked> holder(object);
        EXPECT_EQ(object->RefCount(), 1);
        {
            VRefCountPtr<VTracked> copy = holder;
            VRefCountPtr<VTracked> assigned;
            assigned = copy;
            EXPECT_EQ(object->RefCount(), 3);
            EXPECT_EQ(copy.Get(), object);
            EXPECT_EQ(&*assigned, object);
        }
        EXPECT_EQ(object->RefCount(), 1);
        EXPECT_EQ(deletions, 0);
    }
    EXPECT_EQ(deletions, 1);

    // A reference taken by hand keeps the object past its holders; Release reports the deletion.
    auto* kept = new VTracked(deletions);
    {
        VRefCountPtr<VTracked> holder(kept);
        kept->AddRef();
    }
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(kept->RefCount(), 1);
    kept->AddRef();
    EXPECT_FALSE(kept->Release());
    EXPECT_TRUE(kept->Release());
    EXPECT_EQ(deletions, 2);
}

TEST(RefCounted, AssigningWhatIsHeldChangesNothingAndNullReleases)
{
    int deletions = 0;
    auto* object = new VTracked(deletions);
    VRefCountPtr<VTracked> holder(object);
    VRefCountPtr<VTracked>& same = holder;
    holder = same;
    holder.Reset(object);
    VRefCountPtr<VTracked> other(object);
    holder = other;
    EXPECT_EQ(object->RefCount(), 2);
    EXPECT_EQ(deletions, 0);

    holder.Reset(nullptr);
    EXPECT_FALSE(holder);
    EXPECT_EQ(holder.Get(), nullptr);
    EXPECT_EQ(object->RefCount(), 1);
    other.Reset(nullptr);
    EXPECT_EQ(deletions, 1);
    // An empty holder lets go of nothing.
    holder.AddRef();
    holder.Reset(nullptr);
    EXPECT_EQ(deletions, 1);
}

TEST(RefCounted, TheNewObjectIsHeldBeforeTheOldOneIsReleased)
{
    int parentDeletions = 0;
    int childDeletions = 0;
    auto* parent = new VTracked(parentDeletions);
    auto* child = new VTracked(childDeletions);
    parent->Child.Reset(child);
    VRefCountPtr<VTracked> holder(parent);

    // Only the parent keeps the child alive; the holder moves from the parent to the child.
    holder = parent->Child;
    EXPECT_EQ(parentDeletions, 1);
    EXPECT_EQ(childDeletions, 0);
    EXPECT_EQ(holder.Get(), child);
    EXPECT_EQ(child->RefCount(), 1);

    // The same through Reset with a raw pointer.
    auto* grandchild = new VTracked(childDeletions);
    child->Child.Reset(grandchild);
    holder.Reset(child->Child.Get());
    EXPECT_EQ(childDeletions, 1);
    EXPECT_EQ(holder->RefCount(), 1);
}

TEST(RefCounted, ACopyOfAnObjectStartsWithoutReferences)
{
    int deletions = 0;
    VTracked* original = new VTracked(deletions);
    VRefCountPtr<VTracked> first(original);
    VRefCountPtr<VTracked> second(original);
    ASSERT_EQ(original->RefCount(), 2);

    VTracked* copy = new VTracked(*original);
    EXPECT_EQ(copy->RefCount(), 0);
    VRefCountPtr<VTracked> holder(copy);
    // Assigning content leaves each object's own count as it was.
    *copy = *original;
    EXPECT_EQ(copy->RefCount(), 1);
    EXPECT_EQ(original->RefCount(), 2);
}

TEST(RefCounted, HoldersOnManyThreadsDeleteTheObjectOnce)
{
    int deletions = 0;
    VRefCountPtr<VTracked> shared(new VTracked(deletions));
    constexpr int Threads = 8;
    constexpr int Rounds = 20000;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
    {
        // Each thread starts with its own holder and keeps copying and dropping references.
        threads.emplace_back(
            [&go, mine = shared]() mutable
            {
                while (!go.load())
                    std::this_thread::yield();
                for (int i = 0; i < Rounds; ++i)
                {
                    VRefCountPtr<VTracked> copy = mine;
                    VRefCountPtr<VTracked> another;
                    another = copy;
                }
            });
    }
    VTracked* object = shared.Get();
    EXPECT_EQ(object->RefCount(), Threads + 1);
    shared.Reset(nullptr);
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(deletions, 1);
}

} // namespace
} // namespace Ostrolux
