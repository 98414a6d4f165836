#pragma once

// The tests' own true-peak meter: the largest magnitude of a signal
// interpolated to 8 × its rate by a Kaiser-windowed sinc of 64 zero crossings
// on either side (β = 12, taps designed in long double). At that length and
// shape the interpolation error for content up to 0.45 fs is far below the
// limits the tests check; TruePeakEstimator tests hold it against scipy's
// resample_poly with a reference filter.

#include <cmath>
#include <numbers>
#include <vector>

namespace test_limiter
{

class TruePeakEstimator
{
public:
    static constexpr int kFactor = 8;
    static constexpr int kZeroCrossings = 64;

    TruePeakEstimator()
    {
        const int half = kFactor * kZeroCrossings;
        mTaps.resize ((std::size_t) (2 * half + 1));
        const long double beta = 12.0L;
        const long double norm = besselI0 (beta);
        for (int k = -half; k <= half; ++k)
        {
            const long double t = (long double) k / kFactor;
            const long double x = std::numbers::pi_v<long double> * t;
            const long double sinc = k == 0 ? 1.0L : std::sin (x) / x;
            const long double r = (long double) k / half;
            const long double w = besselI0 (beta * std::sqrt (std::max (0.0L, 1.0L - r * r))) / norm;
            mTaps[(std::size_t) (k + half)] = (double) (sinc * w);
        }
    }

    // Largest |x(t)| over t = from … to − 1 in steps of 1/8 sample; samples
    // outside the signal count as 0.
    double peak (const std::vector<double>& x, std::size_t from, std::size_t to) const
    {
        const int half = kFactor * kZeroCrossings;
        double best = 0.0;
        for (std::size_t n = from; n < to && n < x.size(); ++n)
        {
            for (int p = 0; p < kFactor; ++p)
            {
                // x(n + p/8) = Σ_m x[m] h(8(n − m) + p)
                double sum = 0.0;
                for (int m = -kZeroCrossings; m <= kZeroCrossings; ++m)
                {
                    const long idx = (long) n + m;
                    const int tap = -kFactor * m + p;
                    if (idx < 0 || idx >= (long) x.size() || tap < -half || tap > half) continue;
                    sum += x[(std::size_t) idx] * mTaps[(std::size_t) (tap + half)];
                }
                best = std::max (best, std::fabs (sum));
            }
        }
        return best;
    }

private:
    static long double besselI0 (long double x)
    {
        long double sum = 1.0L, term = 1.0L;
        for (int k = 1; k < 200; ++k)
        {
            const long double f = x / (2.0L * k);
            term *= f * f;
            sum += term;
            if (term < sum * 1e-21L) break;
        }
        return sum;
    }

    std::vector<double> mTaps;
};

} // namespace test_limiter
