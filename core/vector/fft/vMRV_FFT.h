#pragma once

// Power-of-two FFTs with one fixed scale convention, so that a forward
// transform followed by the matching inverse gives the input back.
//
// X[k] = sum over n of x[n]·e^(−2πikn/N) is the unnormalised DFT and
// x'[n] = sum over k of X[k]·e^(+2πikn/N) the unnormalised inverse.
//
// Packed real spectrum (output of Fwd_RtoC, input of Inv_CtoR): two arrays re
// and im of N/2 values; re[0] = X[0] (DC) and im[0] = X[N/2] (Nyquist), both
// real; re[k] + i·im[k] = X[k] for 0 < k < N/2; the bins above N/2 follow by
// conjugate symmetry.
//
// Every buffer is allocated by the constructor; the transforms allocate
// nothing and take no lock, so they may run on the audio thread. A transform
// works in its object's buffers: one object is used by one thread at a time,
// different objects are independent. Input and output arrays may overlap.

#include "core/vector/MRVArray.h"
#include "core/vector/MRVTypes.h"

#include "platform/accelerate/vDSP_fft.h"

#include <memory>
#include <type_traits>

namespace vMRV_FFT
{

enum DataType : int
{
    RealData = 0, // the packed real-to-complex transform
    ComplexData = 1,
};

// Argument of getScale: 1 asks for the scale of execute, any other value for
// that of executeTrue.
enum Scaling : int
{
    ScaleOfExecuteTrue = 0,
    ScaleOfExecute = 1,
};

template <typename T>
class FFTDataBase
{
public:
    virtual ~FFTDataBase() {}
};

template <typename T>
using FFTSetupOf = std::conditional_t<std::is_same_v<T, float>, accelerate::FFTSetup, accelerate::FFTSetupD>;

// Everything a transform of one power-of-two length needs: the set-up, a
// split buffer and a scratch buffer, and for real data a zeroed work array
// the owner may use.
template <DataType D, typename T>
class FFTData : public FFTDataBase<T>
{
public:
    // Throws std::runtime_error "vMRV_FFT: FFT length is not a power of two"
    // for an N that is not a power of two (0 included), std::bad_alloc when
    // memory runs out; nothing stays allocated then.
    explicit FFTData (unsigned int N);
    ~FFTData() override;

    FFTData (const FFTData&) = delete;
    FFTData& operator= (const FFTData&) = delete;

    // Creates a new set-up for log2n, releases the previous one and returns
    // the new one. The buffers keep their length, so log2n must be this
    // object's own (std::runtime_error otherwise); std::bad_alloc on failure.
    FFTSetupOf<T> init (unsigned int log2n);

    unsigned int getLog2Length() const { return mLog2Length; }
    unsigned int getLength() const { return mLength; }
    FFTSetupOf<T> getSetup() const { return mSetup; }

    // Each half holds (N with its lowest bit cleared) + 2 elements; the
    // transforms use the pair as their work space. After the one-argument
    // Fwd_RtoC::execute it holds twice the packed spectrum.
    MRVSplitComplex<T> getSplit() const { return mSplit; }
    // Each half holds 4N elements for N up to 16384, 65536 above.
    MRVSplitComplex<T> getScratch() const { return mScratch; }
    static unsigned int splitLength (unsigned int N) { return (N & ~1u) + 2; }
    static unsigned int scratchLength (unsigned int N) { return N < 16385 ? 4 * N : 65536; }

    // The N-element work array, zero after construction; real data only.
    MRVArray<T>& getWork() requires (D == RealData) { return mWork; }

private:
    struct Empty
    {};
    struct FreeBlock
    {
        void operator() (T* p) const;
    };

    unsigned int mLog2Length = 0;
    unsigned int mLength = 0;
    MRVSplitComplex<T> mSplit {};
    MRVSplitComplex<T> mScratch {};
    FFTSetupOf<T> mSetup = nullptr;
    [[no_unique_address]] std::conditional_t<D == RealData, MRVArray<T>, Empty> mWork {};

    // Owners of the two blocks behind the split and scratch halves.
    std::unique_ptr<T, FreeBlock> mSplitBlock;
    std::unique_ptr<T, FreeBlock> mScratchBlock;
};

// What every transform class holds: its one field, the owned FFTData, built
// by the constructor and released by the destructor; and the two scales.
// execute and executeTrue differ only in scale: a forward transform's
// execute gives X and its executeTrue X/N, an inverse transform's execute
// x'/N (the exact inverse) and its executeTrue x'. executeRaw is unscaled.
template <DataType D, typename T, bool Inverse>
class Transform
{
public:
    Transform (const Transform&) = delete;
    Transform& operator= (const Transform&) = delete;

    // The scale of execute for Scaling 1, otherwise that of executeTrue.
    T getScale (Scaling s) const { return s == 1 ? executeScale() : trueScale(); }

    FFTData<D, T>* getData() const { return mData.get(); }

protected:
    explicit Transform (unsigned int N);
    ~Transform();

    T executeScale() const { return Inverse ? oneOverN() : T (1); }
    T trueScale() const { return Inverse ? T (1) : oneOverN(); }
    T oneOverN() const { return T (1) / (T) mData->getLength(); }

private:
    std::unique_ptr<FFTData<D, T>> mData;
};

// Forward transform of N real samples into the packed spectrum.
template <typename T>
class Fwd_RtoC : public Transform<RealData, T, false>
{
public:
    explicit Fwd_RtoC (unsigned int N) : Transform<RealData, T, false> (N) {}

    // X (unnormalised); executeRaw is the same.
    void execute (const T* in, T* re, T* im);
    void executeRaw (const T* in, T* re, T* im);
    // X / N.
    void executeTrue (const T* in, T* re, T* im);
    // 2X, packed, left in the object's split buffer (getData()->getSplit()).
    void execute (const T* in);
};

// Inverse transform of a packed spectrum into N real samples.
template <typename T>
class Inv_CtoR : public Transform<RealData, T, true>
{
public:
    explicit Inv_CtoR (unsigned int N) : Transform<RealData, T, true> (N) {}

    // x' / N.
    void execute (const T* re, const T* im, T* out);
    // x' (unscaled); executeTrue is the same.
    void executeRaw (const T* re, const T* im, T* out);
    void executeTrue (const T* re, const T* im, T* out);
};

// The complex transforms, forward or inverse.
template <typename T, bool Inverse>
class ComplexTransform : public Transform<ComplexData, T, Inverse>
{
public:
    void execute (const T* inRe, const T* inIm, T* outRe, T* outIm);
    void executeRaw (const T* inRe, const T* inIm, T* outRe, T* outIm);
    void executeTrue (const T* inRe, const T* inIm, T* outRe, T* outIm);

protected:
    explicit ComplexTransform (unsigned int N) : Transform<ComplexData, T, Inverse> (N) {}

private:
    void run (const T* inRe, const T* inIm, T* outRe, T* outIm, T scale);
};

// Forward transform of N complex values: execute gives X, executeTrue X / N.
template <typename T>
class Fwd_CtoC : public ComplexTransform<T, false>
{
public:
    explicit Fwd_CtoC (unsigned int N) : ComplexTransform<T, false> (N) {}
};

// Inverse transform of N complex values: execute gives x' / N (the exact
// inverse of the DFT), executeTrue x'.
template <typename T>
class Inv_CtoC : public ComplexTransform<T, true>
{
public:
    explicit Inv_CtoC (unsigned int N) : ComplexTransform<T, true> (N) {}
};

// The transforms on a set-up owned elsewhere; they behave exactly like
// Fwd_RtoC<T>::execute (scale X) and Inv_CtoR<T>::executeRaw (scale x').
template <typename T>
void Fwd_RtoC_execute (FFTData<RealData, T>* data, const T* in, T* re, T* im);
template <typename T>
void Inv_CtoR_execute (FFTData<RealData, T>* data, const T* re, const T* im, T* out);

extern template class FFTDataBase<float>;
extern template class FFTDataBase<double>;
extern template class FFTData<RealData, float>;
extern template class FFTData<RealData, double>;
extern template class FFTData<ComplexData, float>;
extern template class FFTData<ComplexData, double>;
extern template class Transform<RealData, float, false>;
extern template class Transform<RealData, double, false>;
extern template class Transform<RealData, float, true>;
extern template class Transform<RealData, double, true>;
extern template class Transform<ComplexData, float, false>;
extern template class Transform<ComplexData, double, false>;
extern template class Transform<ComplexData, float, true>;
extern template class Transform<ComplexData, double, true>;
extern template class ComplexTransform<float, false>;
extern template class ComplexTransform<double, false>;
extern template class ComplexTransform<float, true>;
extern template class ComplexTransform<double, true>;
extern template class Fwd_RtoC<float>;
extern template class Fwd_RtoC<double>;
extern template class Inv_CtoR<float>;
extern template class Inv_CtoR<double>;

} // namespace vMRV_FFT
