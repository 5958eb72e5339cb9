#include "VezizEvuvo/GSmartPointer.h"

#include <gtest/gtest.h>

namespace {

struct Tracked : GPEnabled {
    explicit Tracked(int* destroyed) : destroyed(destroyed) { }
    ~Tracked() override
    {
        // A destructor that hands out `this` must not bring the object back.
        GSmartPointer<Tracked> again(this);
        resurrected = static_cast<bool>(again);
        ++*destroyed;
    }
    int* destroyed;
    static inline bool resurrected = false;
};

}

TEST(GSmartPointer, LastReferenceDestroysOnce)
{
    int destroyed = 0;
    {
        GSmartPointer<Tracked> first(new Tracked(&destroyed));
        EXPECT_EQ(first->referenceCount(), 1);
        GSmartPointer<Tracked> second = first;
        EXPECT_EQ(first->referenceCount(), 2);
        GSmartPointer<GPEnabled> base = second;
        EXPECT_EQ(first->referenceCount(), 3);
        first.reset();
        second = nullptr;
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(Tracked::resurrected);
}

TEST(GSmartPointerDeathTest, DestroyingAReferencedObjectIsReported)
{
    EXPECT_DEATH(
        {
            auto* object = new GPEnabled;
            GSmartPointer<GPEnabled> holder(object);
            delete object;
        },
        "Suspicious destruction of referenced GPEnabled object");
}
