/*
 * Exercises MRVArray from construction to release, once per listed element type for the shared
 * behaviour and in separate tests for cases tied to char, float or double. Each test builds its
 * own arrays, so no state passes between them and their order is free. Within a test the steps
 * build on one another: an array is filled, altered, then read back through indexing, iteration or
 * its raw pointer.
 */
#include "core/vector/MRVArray.h"
#include "core/vector/MRVDispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace test_MRVArray
{

namespace
{

template <typename T>
class ArrayOf : public testing::Test
{};

using ElementTypes = testing::Types<float, double, unsigned int, int, char, short>;
TYPED_TEST_SUITE (ArrayOf, ElementTypes);

TYPED_TEST (ArrayOf, EmptyArraysAllocateNothing)
{
    // Length zero is reached three ways: by default, with the zeroing flag and with a fill value.
    MRVArray<TypeParam> a, b (0, true), c (0, TypeParam (3));
    for (auto* x : { &a, &b, &c })
    {
        EXPECT_EQ (nullptr, x->data());
        EXPECT_TRUE (x->empty());
        EXPECT_EQ (x->begin(), x->end());
        EXPECT_EQ (0u, x->size());
    }
    MRVArray<TypeParam> copy (a);
    EXPECT_EQ (nullptr, copy.data());
    // Asking for no elements returns 1, while the ten-element request in the assignment test
    // returns 0.
    EXPECT_EQ (1, copy.allocateArray (0));
    c.fill (TypeParam (1)); // no effect on an empty array
    c.clear();
}

TYPED_TEST (ArrayOf, StorageIsAlignedForTheInstalledBuild)
{
    for (unsigned n : { 1u, 3u, 17u, 1000u })
    {
        MRVArray<TypeParam> a (n, true);
        EXPECT_EQ (0u, reinterpret_cast<std::uintptr_t> (a.data()) % (unsigned) vMRV_alignment());
        for (unsigned i = 0; i < n; ++i)
            ASSERT_EQ (TypeParam (0), a[i]);
    }
}

TYPED_TEST (ArrayOf, FillAndValueConstructor)
{
    for (unsigned n : { 1u, 5u, 64u, 1001u })
    {
        MRVArray<TypeParam> a (n, TypeParam (7));
        for (unsigned i = 0; i < n; ++i)
            ASSERT_EQ (TypeParam (7), a[i]);
        // For a 32-bit unsigned int, -2 wraps to 4294967294; the same cast on both sides keeps the
        // comparison valid.
        a.fill (TypeParam (-2));
        for (unsigned i = 0; i < n; ++i)
            ASSERT_EQ (TypeParam (-2), a[i]);
        EXPECT_EQ (TypeParam (-2), a.front());
        EXPECT_EQ (TypeParam (-2), a.back());
        a.clear();
        for (unsigned i = 0; i < n; ++i)
            ASSERT_EQ (TypeParam (0), a[i]);
    }
}

TYPED_TEST (ArrayOf, AtChecksTheIndex)
{
    MRVArray<TypeParam> a (4, TypeParam (1));
    a[3] = TypeParam (9);
    EXPECT_EQ (TypeParam (9), a.at (a.size() - 1));
    const auto& ca = a;
    EXPECT_EQ (TypeParam (9), ca.at (3));
    try
    {
        a.at (a.size());
        // Reached when no exception came: index 4 is the first one past the end.
        FAIL() << "expected std::out_of_range";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ ("MRVArray::at() : index is out of range", e.what());
    }
    EXPECT_THROW (ca.at (100), std::out_of_range);
    EXPECT_EQ (4u, a.size());
}

TYPED_TEST (ArrayOf, AssignmentCopiesDeeplyAndKeepsEqualSizedStorage)
{
    MRVArray<TypeParam> a (8, TypeParam (1)), b (8, TypeParam (2)), c (3, TypeParam (5)), empty;
    // The old address tells a copy in place from a new allocation.
    const TypeParam* storage = a.data();

    a = b;
    EXPECT_EQ (storage, a.data()) << "same size: copied in place";
    EXPECT_EQ (TypeParam (2), a[7]);
    b[0] = TypeParam (4);
    EXPECT_EQ (TypeParam (2), a[0]) << "deep copy";

    a = c;
    EXPECT_EQ (3u, a.size());
    EXPECT_NE (c.data(), a.data());
    EXPECT_EQ (TypeParam (5), a[2]);

    // The fives must survive; releasing the storage before copying from it would lose them.
    a = a; // self-assignment
    EXPECT_EQ (TypeParam (5), a[0]);

    a = empty;
    EXPECT_TRUE (a.empty());
    EXPECT_EQ (nullptr, a.data());

    MRVArray<TypeParam> d (c);
    EXPECT_EQ (3u, d.size());
    EXPECT_NE (c.data(), d.data());
    EXPECT_EQ (TypeParam (5), d[1]);

    EXPECT_EQ (0, d.allocateArray (10));
    EXPECT_EQ (10u, d.size());
    d.freeArray();
    EXPECT_TRUE (d.empty());
}

TEST (Array, CharFillStoresTheLowByte)
{
    MRVArray<char> a (5, true);
    a.fill ((char) 0x41);
    for (char c : a)
        EXPECT_EQ ((char) 0x41, c);
}

TEST (Array, FloatZeroIsPositiveZero)
{
    // -0.0f == 0.0f holds, so the sign bit is tested instead of the value.
    MRVArray<float> a (33, true);
    for (float v : a)
        EXPECT_FALSE (std::signbit (v));
    // Negative zeros go in first, so the sign test below proves that clear() writes.
    a.fill (-0.0f);
    a.clear();
    for (float v : a)
        EXPECT_FALSE (std::signbit (v));
}

TEST (Array, PointerConversionAndIteration)
{
    MRVArray<double> a (4, 1.5);
    double* p = a;
    const MRVArray<double>& ca = a;
    const double* cp = ca;
    EXPECT_EQ (a.data(), p);
    EXPECT_EQ (a.data(), cp);
    double sum = 0;
    for (double v : a)
        sum += v;
    EXPECT_EQ (6.0, sum);
}

} // namespace

} // namespace test_MRVArray
