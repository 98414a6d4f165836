#include "dsp/loudness/MRVQuantileSummary.h"

#include <algorithm>
#include <cmath>
#include <limits>

MRVQuantileSummary::MRVQuantileSummary (double epsilon, unsigned compressAbove, unsigned capacity)
    : mEpsilon (epsilon), mCompressAbove (compressAbove), mPool (capacity < 2 ? 2 : capacity)
{
    clear();
}

void MRVQuantileSummary::clear()
{
    const int n = (int) mPool.size();
    for (int i = 0; i < n; ++i)
        mPool[(std::size_t) i].next = i + 1 < n ? i + 1 : -1;
    mFree = 0;
    mFirst = mLast = -1;
    mSize = 0;
    mCount = 0;
}

int MRVQuantileSummary::allocate()
{
    const int t = mFree;
    mFree = mPool[(std::size_t) t].next;
    return t;
}

void MRVQuantileSummary::release (int t)
{
    mPool[(std::size_t) t].next = mFree;
    mFree = t;
}

void MRVQuantileSummary::mergeIntoNext (int t)
{
    Tuple& x = mPool[(std::size_t) t];
    Tuple& u = mPool[(std::size_t) x.next];
    u.g += x.g;
    u.previous = x.previous;
    if (x.previous >= 0)
        mPool[(std::size_t) x.previous].next = x.next;
    else
        mFirst = x.next;
    release (t);
    --mSize;
}

void MRVQuantileSummary::insert (double value)
{
    if (std::isnan (value)) return;
    if (mFree < 0) mergeCheapestPair();

    // The first tuple above the value; the new one goes before it. Walking
    // from the top finds it sooner for the loud end of a loudness stream,
    // and any walk is bounded by the list size.
    int successor = -1;
    for (int t = mLast; t >= 0 && mPool[(std::size_t) t].value > value; t = mPool[(std::size_t) t].previous)
        successor = t;

    const int t = allocate();
    Tuple& x = mPool[(std::size_t) t];
    x.value = value;
    x.g = 1;
    if (successor < 0)
    {
        x.delta = 0;
        x.previous = mLast;
        x.next = -1;
        if (mLast >= 0) mPool[(std::size_t) mLast].next = t;
        mLast = t;
        if (mFirst < 0) mFirst = t;
    }
    else
    {
        Tuple& u = mPool[(std::size_t) successor];
        x.delta = u.previous < 0 ? 0 : u.g + u.delta - 1;
        x.previous = u.previous;
        x.next = successor;
        if (u.previous >= 0)
            mPool[(std::size_t) u.previous].next = t;
        else
            mFirst = t;
        u.previous = t;
    }
    ++mSize;
    if (mSize > mCompressAbove) compress();
    ++mCount;
}

void MRVQuantileSummary::compress()
{
    const std::int64_t limit = (std::int64_t) std::floor (2.0 * mEpsilon * (double) mCount);
    int t = mFirst;
    while (t >= 0)
    {
        const int u = mPool[(std::size_t) t].next;
        if (u < 0) break;
        const Tuple& x = mPool[(std::size_t) t];
        const Tuple& y = mPool[(std::size_t) u];
        if (x.g + y.g + y.delta <= limit) mergeIntoNext (t);
        t = u;
    }
}

void MRVQuantileSummary::mergeCheapestPair()
{
    int best = -1;
    std::int64_t bestCost = std::numeric_limits<std::int64_t>::max();
    for (int t = mFirst; t >= 0; t = mPool[(std::size_t) t].next)
    {
        const int u = mPool[(std::size_t) t].next;
        if (u < 0) break;
        const std::int64_t cost = mPool[(std::size_t) t].g + mPool[(std::size_t) u].g + mPool[(std::size_t) u].delta;
        if (cost < bestCost)
        {
            bestCost = cost;
            best = t;
        }
    }
    if (best >= 0) mergeIntoNext (best);
}

bool MRVQuantileSummary::quantile (double q, double floor, double& out) const
{
    // Values below the floor form a prefix of the list. Of the g values the
    // first tuple at or above the floor stands for, all but itself lie
    // between it and its predecessor, on either side of the floor: count
    // half of them (and half its uncertainty) as below.
    double below = 0.0;
    int start = mFirst;
    while (start >= 0 && ! (mPool[(std::size_t) start].value >= floor))
    {
        below += (double) mPool[(std::size_t) start].g;
        start = mPool[(std::size_t) start].next;
    }
    if (start < 0) return false;
    const double rankOfPredecessor = below;
    if (start != mFirst) below += 0.5 * (double) (mPool[(std::size_t) start].g - 1 + mPool[(std::size_t) start].delta);

    const double m = std::max (1.0, (double) mCount - below);
    const double wanted = below + 1.0 + std::floor (std::clamp (q, 0.0, 1.0) * (m - 1.0) + 0.5);

    double rmin = rankOfPredecessor;
    double bestDistance = std::numeric_limits<double>::infinity();
    int best = start;
    for (int t = start; t >= 0; t = mPool[(std::size_t) t].next)
    {
        const Tuple& x = mPool[(std::size_t) t];
        rmin += (double) x.g;
        const double distance = std::fabs (rmin + 0.5 * (double) x.delta - wanted);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = t;
        }
        // Every later estimate lies at least rmin − wanted away.
        if (rmin - wanted >= bestDistance) break;
    }
    out = mPool[(std::size_t) best].value;
    return true;
}
