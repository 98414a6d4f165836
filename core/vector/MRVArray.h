#pragma once

// Owning, fixed-length heap array whose storage is aligned to the active
// kernel build's alignment, so whole arrays take the kernels' aligned path.
// Instantiated for float, double, unsigned int, int, char and short.
//
// The length changes only through construction, allocateArray/freeArray and
// assignment; assignment between equal sizes copies in place without
// allocating, so owners can refresh coefficients on the audio thread.

template <typename T>
class MRVArray
{
public:
    MRVArray() = default;
    MRVArray (unsigned int n, bool zero);
    MRVArray (unsigned int n, const T& value);
    MRVArray (const MRVArray& other);
    MRVArray& operator= (const MRVArray& other);
    // Moves hand the block over without allocating; the source is left empty.
    MRVArray (MRVArray&& other) noexcept;
    MRVArray& operator= (MRVArray&& other) noexcept;
    ~MRVArray();

    // Releases the current block; for n = 0 leaves the array empty and
    // returns 1, otherwise allocates n elements (contents unspecified) and
    // returns 0.
    int allocateArray (unsigned int n);
    void freeArray();

    void clear();
    void fill (T value);

    T& operator[] (unsigned long i) { return mData[i]; }
    const T& operator[] (unsigned long i) const { return mData[i]; }

    operator T*() { return mData; }
    operator const T*() const { return mData; }

    // Bounds-checked access; throws std::out_of_range.
    T& at (unsigned long i);
    const T& at (unsigned long i) const;

    bool empty() const { return mSize == 0; }
    T* data() { return mData; }
    const T* data() const { return mData; }
    unsigned int size() const { return mSize; }

    T* begin() const { return mData; }
    T* end() const { return mData + mSize; }

    T front() const { return mData[0]; }
    T back() const { return mData[mSize - 1]; }

private:
    void allocate (unsigned int n);
    void release();

    unsigned int mSize = 0;
    T* mData = nullptr;
};

extern template class MRVArray<float>;
extern template class MRVArray<double>;
extern template class MRVArray<unsigned int>;
extern template class MRVArray<int>;
extern template class MRVArray<char>;
extern template class MRVArray<short>;
