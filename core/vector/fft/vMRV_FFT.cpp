/*
 * Sets up and runs power-of-two FFTs, between real signals and split spectra or from complex to
 * complex. FFTData owns the vDSP set-up and the aligned buffers, and each Transform owns one
 * FFTData. The execute variants differ in the scale they choose and meet in three helpers, which
 * add the set-up and work buffers and call the Routines overload for the precision. Because those
 * buffers belong to the object and are reused by every call, one object must not run two
 * transforms at the same time.
 */
#include "core/vector/fft/vMRV_FFT.h"

#include "core/vector/MRVDispatch.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace vMRV_FFT
{
namespace
{

// The stand-in's routines of each precision, under one name.
struct Routines
{
    // The unnamed pointer is only a tag: the two overloads would otherwise differ in nothing but
    // their return type, which C++ does not allow. Callers pass a typed null pointer.
    static accelerate::FFTSetup create (unsigned int log2n, float*)
    {
        return accelerate::vDSP_create_fftsetup (log2n, accelerate::kFFTRadix2);
    }
    static accelerate::FFTSetupD create (unsigned int log2n, double*)
    {
        return accelerate::vDSP_create_fftsetupD (log2n, accelerate::kFFTRadix2);
    }
    static void destroy (accelerate::FFTSetup s) { accelerate::vDSP_destroy_fftsetup (s); }
    static void destroy (accelerate::FFTSetupD s) { accelerate::vDSP_destroy_fftsetupD (s); }

    static void forward (accelerate::FFTSetup s, const float* in, float scale, MRVSplitComplex<float> out, float* work)
    {
        // Only the two pointers are wrapped; the transform writes straight into the caller's
        // arrays.
        const accelerate::DSPSplitComplex z { out.re, out.im };
        accelerate::vDSP_fft_packedForward (s, in, scale, &z, work);
    }
    static void forward (accelerate::FFTSetupD s, const double* in, double scale, MRVSplitComplex<double> out,
                         double* work)
    {
        const accelerate::DSPDoubleSplitComplex z { out.re, out.im };
        accelerate::vDSP_fft_packedForwardD (s, in, scale, &z, work);
    }
    static void inverse (accelerate::FFTSetup s, const float* re, const float* im, float scale, float* out, float* work)
    {
        // The split type has non-const members, so the cast is needed to pass a const spectrum. It
        // relies on the inverse routine only reading through z.
        const accelerate::DSPSplitComplex z { const_cast<float*> (re), const_cast<float*> (im) };
        accelerate::vDSP_fft_packedInverse (s, &z, scale, out, work);
    }
    static void inverse (accelerate::FFTSetupD s, const double* re, const double* im, double scale, double* out,
                         double* work)
    {
        const accelerate::DSPDoubleSplitComplex z { const_cast<double*> (re), const_cast<double*> (im) };
        accelerate::vDSP_fft_packedInverseD (s, &z, scale, out, work);
    }
    // Takes two work buffers, unlike the real transforms; the second may be null, as secondWorkOf
    // returns null for lengths its buffer cannot hold.
    static void complex (accelerate::FFTSetup s, const float* inRe, const float* inIm, float* outRe, float* outIm,
                         float scale, accelerate::FFTDirection direction, float* work, float* work2)
    {
        // a is the input, with constness cast away only to fit the struct, and c is the output.
        const accelerate::DSPSplitComplex a { const_cast<float*> (inRe), const_cast<float*> (inIm) },
            c { outRe, outIm };
        accelerate::vDSP_fft_complex (s, &a, &c, scale, direction, work, work2);
    }
    static void complex (accelerate::FFTSetupD s, const double* inRe, const double* inIm, double* outRe, double* outIm,
                         double scale, accelerate::FFTDirection direction, double* work, double* work2)
    {
        const accelerate::DSPDoubleSplitComplex a { const_cast<double*> (inRe), const_cast<double*> (inIm) },
            c { outRe, outIm };
        accelerate::vDSP_fft_complexD (s, &a, &c, scale, direction, work, work2);
    }
};

// Every transform works in the object's buffers. The real transforms use the
// split pair as the stand-in's work buffer: its second half starts at the
// stand-in's staging offset, so that the one-argument forward transform can
// leave its result in the pair itself (FFTW keeps its interleaved half
// spectrum in the first half and stages a misaligned signal in the second;
// the own transforms ping-pong between the two halves and the space after
// them). The complex ones use the split pair and the scratch pair, which
// holds the 2N values for every N up to 65536 (beyond, FFTW transforms in
// place).
template <DataType D, typename T>
T* workOf (FFTData<D, T>* data)
{
    // The real part starts the block that holds both halves, so this pointer reaches the whole
    // block, including any gap before the second half.
    return data->getSplit().re;
}

template <typename T>
T* secondWorkOf (FFTData<ComplexData, T>* data)
{
    const unsigned int n = data->getLength();
    // The scratch halves lie back to back, so a half of at least n elements gives 2n contiguous
    // values from re onward. If the constructor's layout changes, this test has to change with it.
    return FFTData<ComplexData, T>::scratchLength (n) >= n ? data->getScratch().re : nullptr;
}

template <typename T>
void realForward (FFTData<RealData, T>* data, const T* in, T scale, T* re, T* im)
{
    // re and im may be the object's own split pair, in which case the work buffer and the output
    // share memory; the one-argument execute depends on this.
    Routines::forward (data->getSetup(), in, scale, MRVSplitComplex<T> { re, im }, workOf (data));
}

template <typename T>
void realInverse (FFTData<RealData, T>* data, const T* re, const T* im, T scale, T* out)
{
    Routines::inverse (data->getSetup(), re, im, scale, out, workOf (data));
}

template <typename T>
void complexTransform (FFTData<ComplexData, T>* data, const T* inRe, const T* inIm, T* outRe, T* outIm, T scale,
                       accelerate::FFTDirection direction)
{
    // The direction is passed on as a value, so one helper serves both the forward and the inverse
    // transform.
    Routines::complex (data->getSetup(), inRe, inIm, outRe, outIm, scale, direction, workOf (data),
                       secondWorkOf (data));
}

// One block for both halves of a split pair, aligned like every kernel
// array; the second half starts secondOffset elements after the first.
template <typename T>
T* allocateHalves (std::size_t secondOffset, unsigned int halfLength)
{
    void* p = nullptr;
    const auto alignment = (std::size_t) vMRV_simdInstance->getAlignment();
    // posix_memalign reports failure by its return value, which is turned into the exception
    // callers expect from an allocation. The length includes any gap between the halves: an offset
    // of 512 and a half of 256 floats take 768 * 4 = 3072 bytes. The memory is not initialised.
    if (posix_memalign (&p, alignment, (secondOffset + halfLength) * sizeof (T)) != 0) throw std::bad_alloc();
    return static_cast<T*> (p);
}

} // namespace

template <DataType D, typename T>
void FFTData<D, T>::FreeBlock::operator() (T* p) const
{
    // Blocks from posix_memalign must go back through free; the default deleter of unique_ptr
    // would use delete.
    std::free (p);
}

template <DataType D, typename T>
FFTData<D, T>::FFTData (unsigned int N)
{
    // A length of 0 would pass the power-of-two test below (the smeared value
    // wraps to 0) and leave an object whose transforms write past their
    // buffers, so it is rejected like any other length that is not a power of two.
    if (N == 0) throw std::runtime_error ("vMRV_FFT: FFT length is not a power of two");

    // For a power of two the logarithm is a whole number. For other lengths the cast cuts off the
    // fraction, but the check below throws before the value is used.
    mLog2Length = (unsigned int) std::log2 ((double) N);
    // Rounds N up to a power of two by copying the highest set bit into all lower ones. N = 1000
    // gives 999, then 1023, so mLength is 1024 and N is rejected; N = 1024 gives 1023 and comes
    // back as 1024. Without the initial - 1, a power of two would be rounded up to the next one. N
    // = 1 passes, with a logarithm of 0.
    unsigned int v = N - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    mLength = v + 1;
    if (N != mLength) throw std::runtime_error ("vMRV_FFT: FFT length is not a power of two");

    // Only real transforms get this array; for complex data it keeps its default state.
    if constexpr (D == RealData) mWork = MRVArray<T> (N, true);

    const unsigned int scratch = scratchLength (N);
    // Each block is handed to its owner at once, so an exception from a later allocation still
    // frees it.
    mScratchBlock.reset (allocateHalves<T> (scratch, scratch));
    mScratch = { mScratchBlock.get(), mScratchBlock.get() + scratch };

    const unsigned int split = splitLength (N);
    // The distance between the halves comes from the FFT routines and not from the split length,
    // so code must reach the second half through im and not assume that it follows re directly. It
    // depends on mLog2Length, which has to be set by now.
    const std::size_t imOffset = accelerate::vDSP_fft_stagingOffset (mLog2Length);
    mSplitBlock.reset (allocateHalves<T> (imOffset, split));
    mSplit = { mSplitBlock.get(), mSplitBlock.get() + imOffset };

    // Last, so that a failure before it leaves no set-up behind (the blocks
    // and the work array release themselves).
    init (mLog2Length);
}

template <DataType D, typename T>
FFTData<D, T>::~FFTData()
{
    // Pairs with the creation in init; vDSP set-ups have their own destroy call.
    if (mSetup != nullptr) Routines::destroy (mSetup);
}

template <DataType D, typename T>
FFTSetupOf<T> FFTData<D, T>::init (unsigned int log2n)
{
    // The buffers were sized for one length, so a set-up for another would not match them.
    if (log2n != mLog2Length) throw std::runtime_error ("vMRV_FFT: set-up length differs from the FFT length");
    const FFTSetupOf<T> setup = Routines::create (log2n, (T*) nullptr);
    if (setup == nullptr) throw std::bad_alloc();
    // The old set-up is destroyed only once the new one exists, so a failed creation leaves the
    // object usable with what it had.
    if (mSetup != nullptr) Routines::destroy (mSetup);
    mSetup = setup;
    return mSetup;
}

// --- Transforms -------------------------------------------------------------------------

template <DataType D, typename T, bool Inverse>
Transform<D, T, Inverse>::Transform (unsigned int N) : mData (std::make_unique<FFTData<D, T>> (N))
{}

template <DataType D, typename T, bool Inverse>
Transform<D, T, Inverse>::~Transform()
{
    // Frees the buffers and, through the destructor of FFTData, the set-up.
    mData.reset();
}

template <typename T>
void Fwd_RtoC<T>::execute (const T* in, T* re, T* im)
{
    // The this-> is required: the base class depends on T, so its members are not found by a plain
    // name.
    realForward (this->getData(), in, this->executeScale(), re, im);
}

template <typename T>
void Fwd_RtoC<T>::executeRaw (const T* in, T* re, T* im)
{
    // A scale of 1 leaves the routine's result as it comes; Fwd_RtoC_execute does the same on bare
    // data.
    realForward (this->getData(), in, T (1), re, im);
}

template <typename T>
void Fwd_RtoC<T>::executeTrue (const T* in, T* re, T* im)
{
    realForward (this->getData(), in, this->trueScale(), re, im);
}

template <typename T>
void Fwd_RtoC<T>::execute (const T* in)
{
    const MRVSplitComplex<T> split = this->getData()->getSplit();
    // The result stays in the split pair, here with scale 2, and is read through getSplit. As the
    // pair is also the work buffer, the next transform on this object may overwrite it, so it has
    // to be used or copied first.
    realForward (this->getData(), in, T (2), split.re, split.im);
}

template <typename T>
void Inv_CtoR<T>::execute (const T* re, const T* im, T* out)
{
    realInverse (this->getData(), re, im, this->executeScale(), out);
}

template <typename T>
void Inv_CtoR<T>::executeRaw (const T* re, const T* im, T* out)
{
    // As in the forward class, raw means a factor of 1; only this argument separates the three
    // inverse variants.
    realInverse (this->getData(), re, im, T (1), out);
}

template <typename T>
void Inv_CtoR<T>::executeTrue (const T* re, const T* im, T* out)
{
    realInverse (this->getData(), re, im, this->trueScale(), out);
}

template <typename T, bool Inverse>
void ComplexTransform<T, Inverse>::run (const T* inRe, const T* inIm, T* outRe, T* outIm, T scale)
{
    // Inverse is a template parameter, so the direction is fixed for each class at compile time
    // and callers choose only the scale.
    complexTransform (this->getData(), inRe, inIm, outRe, outIm, scale,
                      Inverse ? accelerate::kFFTDirection_Inverse : accelerate::kFFTDirection_Forward);
}

template <typename T, bool Inverse>
void ComplexTransform<T, Inverse>::execute (const T* inRe, const T* inIm, T* outRe, T* outIm)
{
    run (inRe, inIm, outRe, outIm, this->executeScale());
}

template <typename T, bool Inverse>
void ComplexTransform<T, Inverse>::executeRaw (const T* inRe, const T* inIm, T* outRe, T* outIm)
{
    run (inRe, inIm, outRe, outIm, T (1));
}

template <typename T, bool Inverse>
void ComplexTransform<T, Inverse>::executeTrue (const T* inRe, const T* inIm, T* outRe, T* outIm)
{
    run (inRe, inIm, outRe, outIm, this->trueScale());
}

// --- Free functions ---------------------------------------------------------------------

template <typename T>
void Fwd_RtoC_execute (FFTData<RealData, T>* data, const T* in, T* re, T* im)
{
    // Works on an FFTData without a Transform around it; the caller keeps that object alive and
    // uses it for one call at a time.
    realForward (data, in, T (1), re, im);
}

template <typename T>
void Inv_CtoR_execute (FFTData<RealData, T>* data, const T* re, const T* im, T* out)
{
    realInverse (data, re, im, T (1), out);
}

// The member definitions live in this source file, so every combination used elsewhere needs its
// instantiation here; a missing one shows up as a link error.
template class FFTDataBase<float>;
template class FFTDataBase<double>;
template class FFTData<RealData, float>;
template class FFTData<RealData, double>;
template class FFTData<ComplexData, float>;
template class FFTData<ComplexData, double>;
template class Transform<RealData, float, false>;
template class Transform<RealData, double, false>;
template class Transform<RealData, float, true>;
template class Transform<RealData, double, true>;
template class Transform<ComplexData, float, false>;
template class Transform<ComplexData, double, false>;
template class Transform<ComplexData, float, true>;
template class Transform<ComplexData, double, true>;
template class ComplexTransform<float, false>;
template class ComplexTransform<double, false>;
template class ComplexTransform<float, true>;
template class ComplexTransform<double, true>;
template class Fwd_RtoC<float>;
template class Fwd_RtoC<double>;
template class Inv_CtoR<float>;
template class Inv_CtoR<double>;

// Free function templates are not covered by the class instantiations above and need their own.
template void Fwd_RtoC_execute (FFTData<RealData, float>*, const float*, float*, float*);
template void Fwd_RtoC_execute (FFTData<RealData, double>*, const double*, double*, double*);
template void Inv_CtoR_execute (FFTData<RealData, float>*, const float*, const float*, float*);
template void Inv_CtoR_execute (FFTData<RealData, double>*, const double*, const double*, double*);

} // namespace vMRV_FFT
