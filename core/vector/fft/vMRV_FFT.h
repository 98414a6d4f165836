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

#include "accelerate/vDSP_fft.h"

#include <memory>
#include <type_traits>

namespace vMRV_FFT
{

enum DataType : int
{
    RealData = 0,    // the packed real-to-complex transform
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
    {
    };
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

// Forward transform of N real samples into the packed spectrum.
template <typename T>
class Fwd_RtoC
{
public:
    explicit Fwd_RtoC (unsigned int N);
    ~Fwd_RtoC();
    Fwd_RtoC (const Fwd_RtoC&) = delete;
    Fwd_RtoC& operator= (const Fwd_RtoC&) = delete;

    // X (unnormalised).
    void execute (const T* in, T* re, T* im);
    void executeRaw (const T* in, T* re, T* im);
    // X / N.
    void executeTrue (const T* in, T* re, T* im);
    // 2X, packed, left in the object's split buffer (getData()->getSplit()).
    void execute (const T* in);
    // 1 for Scaling 1, otherwise 1/N.
    T getScale (Scaling s) const;

    FFTData<RealData, T>* getData() const { return mData.get(); }

private:
    std::unique_ptr<FFTData<RealData, T>> mData;
};

// Forward transform of N complex values.
template <typename T>
class Fwd_CtoC
{
public:
    explicit Fwd_CtoC (unsigned int N);
    ~Fwd_CtoC();
    Fwd_CtoC (const Fwd_CtoC&) = delete;
    Fwd_CtoC& operator= (const Fwd_CtoC&) = delete;

    // X.
    void execute (const T* inRe, const T* inIm, T* outRe, T* outIm);
    void executeRaw (const T* inRe, const T* inIm, T* outRe, T* outIm);
    // X / N.
    void executeTrue (const T* inRe, const T* inIm, T* outRe, T* outIm);
    // 1 for Scaling 1, otherwise 1/N.
    T getScale (Scaling s) const;

    FFTData<ComplexData, T>* getData() const { return mData.get(); }

private:
    std::unique_ptr<FFTData<ComplexData, T>> mData;
};

// Inverse transform of N complex values.
template <typename T>
class Inv_CtoC
{
public:
    explicit Inv_CtoC (unsigned int N);
    ~Inv_CtoC();
    Inv_CtoC (const Inv_CtoC&) = delete;
    Inv_CtoC& operator= (const Inv_CtoC&) = delete;

    // x' / N: the exact inverse of the DFT.
    void execute (const T* inRe, const T* inIm, T* outRe, T* outIm);
    // x' (unscaled), also executeTrue.
    void executeRaw (const T* inRe, const T* inIm, T* outRe, T* outIm);
    void executeTrue (const T* inRe, const T* inIm, T* outRe, T* outIm);
    // 1/N for Scaling 1, otherwise 1.
    T getScale (Scaling s) const;

    FFTData<ComplexData, T>* getData() const { return mData.get(); }

private:
    std::unique_ptr<FFTData<ComplexData, T>> mData;
};

// Inverse transform of a packed spectrum into N real samples.
template <typename T>
class Inv_CtoR
{
public:
    explicit Inv_CtoR (unsigned int N);
    ~Inv_CtoR();
    Inv_CtoR (const Inv_CtoR&) = delete;
    Inv_CtoR& operator= (const Inv_CtoR&) = delete;

    // x' / N.
    void execute (const T* re, const T* im, T* out);
    // x' (unscaled), also executeTrue.
    void executeRaw (const T* re, const T* im, T* out);
    void executeTrue (const T* re, const T* im, T* out);
    // 1/N for Scaling 1, otherwise 1.
    T getScale (Scaling s) const;

    FFTData<RealData, T>* getData() const { return mData.get(); }

private:
    std::unique_ptr<FFTData<RealData, T>> mData;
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
extern template class Fwd_RtoC<float>;
extern template class Fwd_RtoC<double>;
extern template class Fwd_CtoC<float>;
extern template class Fwd_CtoC<double>;
extern template class Inv_CtoC<float>;
extern template class Inv_CtoC<double>;
extern template class Inv_CtoR<float>;
extern template class Inv_CtoR<double>;

} // namespace vMRV_FFT
