#pragma once

#include "core/vector/MRVArray.h"

// A statistic over each window of W consecutive samples, one output per new
// sample. The caller keeps the W − 1 samples before the block in front of it.
template <typename T>
class MRVConsec
{
public:
    explicit MRVConsec (unsigned blockSize) : mOutput (blockSize, true) {}
    virtual ~MRVConsec() = default;

    // input holds n + window − 1 samples: the window − 1 before the block,
    // then the n new ones. Fills output[0 … n − 1].
    virtual void process (const T* input, unsigned window, unsigned n) = 0;

    const T* getOutput() const { return mOutput.data(); }
    const MRVArray<T>& output() const { return mOutput; }

protected:
    MRVArray<T> mOutput;
};

// Sliding maximum: output[i] = max(input[i], …, input[i + W − 1]).
//
// van Herk / Gil-Werman: the input is cut into runs of W samples; a running
// maximum forwards and one backwards within each run give every window as
// the maximum of two values, the backward maximum at its start and the
// forward maximum at its end. That costs three comparisons per sample
// whatever W is, and the last step is one vector maximum.
template <typename T>
class MRVConsecMax : public MRVConsec<T>
{
public:
    // Works for windows 1 … maxWindow + 1 and blocks up to blockSize.
    MRVConsecMax (unsigned blockSize, unsigned maxWindow);

    void process (const T* input, unsigned window, unsigned n) override;

private:
    MRVArray<T> mForward;
    MRVArray<T> mBackward;
};

extern template class MRVConsecMax<float>;
extern template class MRVConsecMax<double>;
