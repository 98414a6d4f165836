// BLAS copies of the stand-in layer, with the BLAS meaning of negative
// increments.

#include "platform/accelerate/cblas.h"

#include "tests/platform/accelerate/StridedVector.h"

using namespace accelerate;
using namespace standin;

TEST (CBLASCopy, IncrementsWalkForwardOrBackwardFromTheLowestAddress)
{
    const float x[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    struct
    {
        int incX, incY;
        std::vector<float> yMemory; // the first 10 slots of y afterwards
    } rows[] = {
        { 1, 1, { 0, 1, 2, 3, 4, -1, -1, -1, -1, -1 } },
        { 2, 1, { 0, 2, 4, 6, 8, -1, -1, -1, -1, -1 } },
        { 1, 2, { 0, -1, 1, -1, 2, -1, 3, -1, 4, -1 } },
        // A negative increment on one side reverses the order.
        { 1, -1, { 4, 3, 2, 1, 0, -1, -1, -1, -1, -1 } },
        { -2, 1, { 8, 6, 4, 2, 0, -1, -1, -1, -1, -1 } },
        { -1, -2, { 0, -1, 1, -1, 2, -1, 3, -1, 4, -1 } },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (::testing::Message() << "incX " << r.incX << " incY " << r.incY);
        std::vector<float> y (10, -1.0f);
        cblas_scopy (5, x, r.incX, y.data(), r.incY);
        EXPECT_EQ (y, r.yMemory);

        std::vector<double> xd (x, x + 10), yd (10, -1.0);
        cblas_dcopy (5, xd.data(), r.incX, yd.data(), r.incY);
        EXPECT_EQ (std::vector<float> (yd.begin(), yd.end()), r.yMemory);
    }
    std::vector<float> untouched (3, -1.0f);
    cblas_scopy (0, x, 1, untouched.data(), 1);
    EXPECT_EQ (untouched, std::vector<float> (3, -1.0f));
}
