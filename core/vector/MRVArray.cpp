/*
 * Manages one aligned heap block per array, with the kernel object supplying the alignment and
 * some of the fills. Blocks come from allocate and go back through std::free, and an empty array
 * pairs length 0 with a null pointer. vMRV_simdInstance must exist before the first non-empty
 * array is made.
 */
#include "core/vector/MRVArray.h"

#include "core/vector/MRVDispatch.h"

#include "platform/accelerate/vDSP.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace
{
// unsigned int and short take the plain loop; the other instantiated types use a bulk fill.
template <typename T>
void fillElements (T* data, unsigned int n, T value)
{
    if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
        vMRV_simdInstance->vFill (data, value, n);
    else if constexpr (std::is_same_v<T, int>)
        accelerate::vDSP_vfilli (&value, data, 1, n);
    else if constexpr (std::is_same_v<T, char>)
        std::memset (data, (unsigned char) value, n);
    else
        for (unsigned int i = 0; i < n; ++i)
            data[i] = value;
}
} // namespace

// Overwrites mData without freeing it, so callers must hold no block. The members change only on
// success, so a throw after release() leaves a valid empty array.
template <typename T>
void MRVArray<T>::allocate (unsigned int n)
{
    void* p = nullptr;
    const auto alignment = (std::size_t) vMRV_simdInstance->getAlignment();
    if (posix_memalign (&p, alignment, (std::size_t) n * sizeof (T)) != 0) throw std::bad_alloc();
    mData = static_cast<T*> (p);
    mSize = n;
}

template <typename T>
void MRVArray<T>::release()
{
    std::free (mData);
    mData = nullptr;
    mSize = 0;
}

template <typename T>
MRVArray<T>::MRVArray (unsigned int n, bool zero)
{
    if (n == 0) return;
    allocate (n);
    if (zero) std::memset (mData, 0, (std::size_t) n * sizeof (T));
}

template <typename T>
MRVArray<T>::MRVArray (unsigned int n, const T& value)
{
    if (n == 0) return;
    allocate (n);
    fillElements (mData, n, value);
}

template <typename T>
MRVArray<T>::MRVArray (const MRVArray& other)
{
    if (other.mSize == 0) return;
    allocate (other.mSize);
    std::memcpy (mData, other.mData, (std::size_t) mSize * sizeof (T));
}

template <typename T>
MRVArray<T>& MRVArray<T>::operator= (const MRVArray& other)
{
    if (this == &other) return *this;
    // Equal lengths reuse the block, so pointers into it stay valid. Otherwise the old block goes
    // first, and a failed allocation loses the old contents.
    if (mSize != other.mSize)
    {
        release();
        if (other.mSize != 0) allocate (other.mSize);
    }
    if (mSize != 0) std::memcpy (mData, other.mData, (std::size_t) mSize * sizeof (T));
    return *this;
}

template <typename T>
MRVArray<T>::MRVArray (MRVArray&& other) noexcept : mSize (other.mSize), mData (other.mData)
{
    // Without this both objects would free the same block.
    other.mSize = 0;
    other.mData = nullptr;
}

template <typename T>
MRVArray<T>& MRVArray<T>::operator= (MRVArray&& other) noexcept
{
    if (this != &other)
    {
        std::free (mData);
        mSize = other.mSize;
        mData = other.mData;
        other.mSize = 0;
        other.mData = nullptr;
    }
    return *this;
}

template <typename T>
MRVArray<T>::~MRVArray()
{
    std::free (mData);
}

template <typename T>
int MRVArray<T>::allocateArray (unsigned int n)
{
    // Unlike assignment, this drops the block even when n equals the current length.
    release();
    if (n == 0) return 1;
    allocate (n);
    return 0;
}

template <typename T>
void MRVArray<T>::freeArray()
{
    release();
}

template <typename T>
void MRVArray<T>::clear()
{
    if (mSize != 0) std::memset (mData, 0, (std::size_t) mSize * sizeof (T));
}

template <typename T>
void MRVArray<T>::fill (T value)
{
    if (mSize != 0) fillElements (mData, mSize, value);
}

template <typename T>
T& MRVArray<T>::at (unsigned long i)
{
    // A negative int index converts to a huge unsigned value and is rejected too.
    if (i >= mSize) throw std::out_of_range ("MRVArray::at() : index is out of range");
    return mData[i];
}

template <typename T>
const T& MRVArray<T>::at (unsigned long i) const
{
    if (i >= mSize) throw std::out_of_range ("MRVArray::at() : index is out of range");
    return mData[i];
}

// The member bodies are defined here, so a new element type needs its own line, and it must
// tolerate memcpy and memset.
template class MRVArray<float>;
template class MRVArray<double>;
template class MRVArray<unsigned int>;
template class MRVArray<int>;
template class MRVArray<char>;
template class MRVArray<short>;
