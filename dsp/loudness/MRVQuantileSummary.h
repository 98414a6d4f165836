#pragma once

#include <cstdint>
#include <vector>

// A Greenwald–Khanna summary of a stream of values: a sorted list of tuples
// {value, g, Δ} from which any quantile of everything inserted can be read
// to within ε·n ranks, in bounded memory however long the stream runs.
//
// g is the number of values a tuple stands for; the tuple's rank among all
// values lies in [rmin, rmin + Δ], rmin being the sum of g up to and
// including it. A new tuple takes Δ = g + Δ − 1 of its successor (0 at either
// end), so while nothing has been merged every rank is exact. Whenever the
// list holds more than `compressAbove` tuples, neighbours t, u with
// g(t) + g(u) + Δ(u) ≤ ⌊2εn⌋ are merged into u.
//
// The tuples live in a pool allocated by the constructor: insert, quantile
// and clear allocate nothing. Should the pool ever fill (merging did not
// shrink the list enough), the cheapest neighbouring pair is merged anyway,
// trading a little accuracy for the memory bound.
class MRVQuantileSummary
{
public:
    MRVQuantileSummary (double epsilon, unsigned compressAbove, unsigned capacity);

    void clear();
    // A NaN is not inserted.
    void insert (double value);

    // The value at fraction q (0 … 1) of the values that are ≥ floor: of the
    // m such values, the one of rank round(q·(m − 1)) counting from 0 (the
    // tuple whose rank estimate lies nearest). Exact while nothing has been
    // merged; otherwise within ε·n ranks, plus up to ε·n more from not
    // knowing exactly how many merged values lie below the floor. Never a
    // value below floor. False, and out untouched, when no value reaches it.
    bool quantile (double q, double floor, double& out) const;

    std::uint64_t count() const { return mCount; }
    unsigned size() const { return mSize; }
    unsigned capacity() const { return (unsigned) mPool.size(); }
    double epsilon() const { return mEpsilon; }

private:
    struct Tuple
    {
        double value;
        std::int64_t g;
        std::int64_t delta;
        int previous;
        int next;
    };

    int allocate();
    void release (int t);
    // Removes t after adding its g to its successor.
    void mergeIntoNext (int t);
    void compress();
    void mergeCheapestPair();

    double mEpsilon;
    unsigned mCompressAbove;
    std::vector<Tuple> mPool;
    int mFirst = -1;
    int mLast = -1;
    int mFree = -1;
    unsigned mSize = 0;
    std::uint64_t mCount = 0;
};
