#include "dsp/delay/MRVConsecMax.h"

#include "platform/accelerate/vDSP.h"

#include <algorithm>

template <typename T>
MRVConsecMax<T>::MRVConsecMax (unsigned blockSize, unsigned maxWindow)
    : MRVConsec<T> (blockSize), mForward (blockSize + maxWindow, true), mBackward (blockSize + maxWindow, true)
{}

namespace
{
// The running maximum keeps its value unless the new sample is larger, the
// same formula as the final vector maximum.
template <typename T>
inline T larger (T sample, T runningMax)
{
    return sample > runningMax ? sample : runningMax;
}
} // namespace

template <typename T>
void MRVConsecMax<T>::process (const T* input, unsigned window, unsigned n)
{
    if (n == 0) return;
    const unsigned W = window;
    const unsigned L = n + W - 1;
    T* forward = mForward.data();
    T* backward = mBackward.data();

    for (unsigned start = 0; start < L; start += W)
    {
        const unsigned end = std::min (start + W, L); // one past the run
        // The two scans are independent chains; one loop lets them overlap.
        T f = input[start];
        T b = input[end - 1];
        forward[start] = f;
        backward[end - 1] = b;
        for (unsigned k = 1; k < end - start; ++k)
        {
            f = larger (input[start + k], f);
            b = larger (input[end - 1 - k], b);
            forward[start + k] = f;
            backward[end - 1 - k] = b;
        }
    }

    if constexpr (std::is_same_v<T, float>)
        accelerate::vDSP_vmax (forward + (W - 1), 1, backward, 1, this->mOutput.data(), 1, n);
    else
        accelerate::vDSP_vmaxD (forward + (W - 1), 1, backward, 1, this->mOutput.data(), 1, n);
}

template class MRVConsecMax<float>;
template class MRVConsecMax<double>;
