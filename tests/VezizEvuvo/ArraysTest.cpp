/*
 * Tests DArray's bound checking, how its allocation grows, and copies that detach when changed.
 */
#include "VezizEvuvo/Arrays.h"
#include "VezizEvuvo/GString.h"

#include <gtest/gtest.h>

TEST(DArray, BoundsAreChecked)
{
    // The argument is the high bound with low bound 0, so indices run from 0 to 2 for a size of 3,
    // and elements start at 0.
    DArray<int> array(2);
    EXPECT_EQ(array.size(), 3);
    EXPECT_EQ(array[0], 0);
    EXPECT_EQ(array[2], 0);
    try {
        (void)array[3];
        FAIL();
    } catch (const GException& exception) {
        EXPECT_STREQ(exception.cause(), "Illegal DArray subscript");
    }
    EXPECT_THROW((void)array[-1], GException);
    try {
        // A high bound below low - 1 is refused; resize(5, 4) below is the lowest high bound
        // accepted.
        array.resize(5, 3);
        FAIL();
    } catch (const GException& exception) {
        EXPECT_STREQ(exception.cause(), "Invalid low and high bounds in DArray resize");
    }
    array.resize(5, 4);
    EXPECT_EQ(array.size(), 0) << "high = low - 1 is the empty array";
}

TEST(DArray, GrowsByItsSpanAndKeepsItsAllocationWhenShrinking)
{
    DArray<char> bytes;
    // A span of 1 gets the minimum allocation of 8; a span of 9 doubles it to 16.
    bytes.resize(0, 0);
    EXPECT_EQ(bytes.allocation(), 8);
    bytes.resize(0, 8);
    EXPECT_EQ(bytes.allocation(), 16);
    // 16, 32, ... doubling while the span is below the 32768 clip: 65536 fits.
    bytes.resize(0, 40000);
    EXPECT_EQ(bytes.allocation(), 65536);
    // Past the clip each step adds 32768: a span of 70001 needs one step over 65536, giving 98304.
    // Shrinking to a span of 4 keeps that allocation.
    bytes.resize(0, 70000);
    EXPECT_EQ(bytes.allocation(), 65536 + 32768);
    bytes.resize(0, 3);
    EXPECT_EQ(bytes.allocation(), 65536 + 32768);
}

TEST(DArray, CopiesDetachBeforeAChangeAndNewElementsAreZero)
{
    DArray<GString> names;
    names.append("a");
    names.append("b");
    DArray<GString> copy = names;
    // at() on the shared copy detaches it first, so the original keeps "a".
    copy.at(0) = "changed";
    EXPECT_EQ(names[0], GString("a"));
    EXPECT_EQ(copy[0], GString("changed"));
    names.resize(0, 0);
    names.resize(0, 1);
    EXPECT_EQ(names[1], GString()) << "an element that came back after shrinking starts empty again";
}
