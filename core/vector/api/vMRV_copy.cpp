/*
 * Copies, clears, fills and converts plain arrays, and answers a few questions about the active
 * kernel. Contiguous copies and clears become byte operations, strided and converting ones go to
 * cblas or vDSP, and short loops cover the remaining types. Only the float and double fills, the
 * denormal switch, the alignment test and the register-width queries go through the shared kernel
 * instance, so that instance must be set before any of them is called.
 */
#include "core/vector/api/vMRV_copy.h"

#include "core/vector/MRVDispatch.h"

#include "platform/accelerate/cblas.h"
#include "platform/accelerate/vDSP.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

using namespace accelerate;

namespace
{
// The pointer is followed afresh on every call and is not tested for null.
const MRVSIMD& kernel() { return *vMRV_simdInstance; }

// memcpy, memmove and memset need valid pointers even for zero bytes.
template <typename T>
void copyBytes (const T* src, T* dst, unsigned int n)
{
    // The byte count is formed in size_t. With a 64-bit size_t, 2^30 floats give 2^32 bytes, which
    // would wrap to 0 in unsigned int.
    if (n > 0) std::memcpy (dst, src, n * sizeof (T));
}

template <typename T>
void moveBytes (const T* src, T* dst, unsigned int n)
{
    // memmove behaves as if through a temporary, so shifting a buffer by one element within itself
    // works in either direction.
    if (n > 0) std::memmove (dst, src, n * sizeof (T));
}

template <typename T>
void zeroBytes (T* x, unsigned int n)
{
    // All-zero bytes are the value 0 for the integer types and +0.0 for float and double.
    if (n > 0) std::memset (x, 0, n * sizeof (T));
}

template <typename T>
void fillLoop (T* x, T value, unsigned int n)
{
    for (unsigned int i = 0; i < n; ++i)
        x[i] = value;
}

// Mode 0 truncates toward zero, any other mode rounds to nearest.
template <typename R, typename I, typename Routine>
void toInteger (const R* src, I* dst, unsigned int n, vMRV_RoundingMode mode, Routine truncating, Routine rounding)
{
    (mode == 0 ? truncating : rounding) (src, 1, dst, 1, n);
}

// A 16-bit integer fits exactly in float and double, so nothing is rounded: −32768 becomes
// −32768.0, not −1.
template <typename T>
void shortToReal (const short* src, T* dst, unsigned int n)
{
    for (unsigned int i = 0; i < n; ++i)
        dst[i] = T (src[i]);
}
} // namespace

// --- Copying, moving, clearing ----------------------------------------------

void vMRV_vCopy (const float* src, float* dst, unsigned int n) { copyBytes (src, dst, n); }
void vMRV_vCopy (const double* src, double* dst, unsigned int n) { copyBytes (src, dst, n); }
void vMRV_vCopy (const int* src, int* dst, unsigned int n) { copyBytes (src, dst, n); }
void vMRV_vCopy (const unsigned int* src, unsigned int* dst, unsigned int n) { copyBytes (src, dst, n); }
void vMRV_vCopy (const unsigned long* src, unsigned long* dst, unsigned int n) { copyBytes (src, dst, n); }
void vMRV_vCopy (const short* src, short* dst, unsigned int n) { copyBytes (src, dst, n); }
void vMRV_vCopy (const char* src, char* dst, unsigned int n) { copyBytes (src, dst, n); }
void vMRV_vCopy (const bool* src, bool* dst, unsigned int n) { copyBytes (src, dst, n); }

// cblas takes signed ints, so the count and both strides must fit in int. Source stride 2 with
// destination stride 1 pulls one channel out of interleaved stereo.
void vMRV_vCopy (const float* src, unsigned int srcStride, float* dst, unsigned int dstStride, unsigned int n)
{
    cblas_scopy ((int) n, src, (int) srcStride, dst, (int) dstStride);
}

void vMRV_vCopy (const double* src, unsigned int srcStride, double* dst, unsigned int dstStride, unsigned int n)
{
    cblas_dcopy ((int) n, src, (int) srcStride, dst, (int) dstStride);
}

void vMRV_vMove (const float* src, float* dst, unsigned int n) { moveBytes (src, dst, n); }
void vMRV_vMove (const double* src, double* dst, unsigned int n) { moveBytes (src, dst, n); }

void vMRV_vClr (float* x, unsigned int n) { zeroBytes (x, n); }
void vMRV_vClr (double* x, unsigned int n) { zeroBytes (x, n); }
void vMRV_vClr (int* x, unsigned int n) { zeroBytes (x, n); }
void vMRV_vClr (unsigned int* x, unsigned int n) { zeroBytes (x, n); }
void vMRV_vClr (short* x, unsigned int n) { zeroBytes (x, n); }
void vMRV_vClr (char* x, unsigned int n) { zeroBytes (x, n); }

// Elements between the strides keep their values.
void vMRV_vClr (float* x, int stride, unsigned int n) { vDSP_vclr (x, stride, n); }
void vMRV_vClr (double* x, int stride, unsigned int n) { vDSP_vclrD (x, stride, n); }

// --- Filling ----------------------------------------------------------------

void vMRV_vFill (float* x, float value, unsigned int n) { kernel().vFill (x, value, n); }
void vMRV_vFill (double* x, double value, unsigned int n) { kernel().vFill (x, value, n); }
// vDSP takes the fill value by address; the by-value parameter provides one that lives for the
// whole call.
void vMRV_vFill (int* x, int value, unsigned int n) { vDSP_vfilli (&value, x, 1, n); }
void vMRV_vFill (unsigned int* x, unsigned int value, unsigned int n) { fillLoop (x, value, n); }
void vMRV_vFill (short* x, short value, unsigned int n) { fillLoop (x, value, n); }

void vMRV_vFill (char* x, char value, unsigned int n)
{
    // One char is one byte, so n is already the byte count. The cast maps a negative char to its
    // byte pattern, −1 to 255.
    if (n > 0) std::memset (x, (unsigned char) value, n);
}

// --- Type conversion ----------------------------------------------------------

void vMRV_vCopy (const int* src, float* dst, unsigned int n) { vDSP_vflt32 (src, 1, dst, 1, n); }
// Double holds every 32-bit int exactly. The float overloads cannot: 16777217 becomes 16777216.
void vMRV_vCopy (const int* src, double* dst, unsigned int n) { vDSP_vflt32D (src, 1, dst, 1, n); }
void vMRV_vCopy (const int* src, int srcStride, float* dst, int dstStride, unsigned int n)
{
    vDSP_vflt32 (src, srcStride, dst, dstStride, n);
}
void vMRV_vCopy (const int* src, int srcStride, double* dst, int dstStride, unsigned int n)
{
    vDSP_vflt32D (src, srcStride, dst, dstStride, n);
}

// These strided forms take no rounding mode and match mode 0 of the contiguous ones.
void vMRV_vCopy (const float* src, int srcStride, int* dst, int dstStride, unsigned int n)
{
    vDSP_vfix32 (src, srcStride, dst, dstStride, n);
}
void vMRV_vCopy (const double* src, int srcStride, int* dst, int dstStride, unsigned int n)
{
    vDSP_vfix32D (src, srcStride, dst, dstStride, n);
}

void vMRV_vCopy (const short* src, float* dst, unsigned int n) { shortToReal (src, dst, n); }
void vMRV_vCopy (const short* src, double* dst, unsigned int n) { shortToReal (src, dst, n); }

void vMRV_vCopy (const float* src, int* dst, unsigned int n, vMRV_RoundingMode mode)
{
    // Both routines are passed and toInteger calls one; they must share a signature, since a
    // single template parameter covers them. 2.7 gives 2 in mode 0 and 3 otherwise, −2.7 gives −2
    // or −3.
    toInteger (src, dst, n, mode, vDSP_vfix32, vDSP_vfixr32);
}
void vMRV_vCopy (const double* src, int* dst, unsigned int n, vMRV_RoundingMode mode)
{
    toInteger (src, dst, n, mode, vDSP_vfix32D, vDSP_vfixr32D);
}
void vMRV_vCopy (const float* src, short* dst, unsigned int n, vMRV_RoundingMode mode)
{
    toInteger (src, dst, n, mode, vDSP_vfix16, vDSP_vfixr16);
}
void vMRV_vCopy (const double* src, short* dst, unsigned int n, vMRV_RoundingMode mode)
{
    toInteger (src, dst, n, mode, vDSP_vfix16D, vDSP_vfixr16D);
}

// Narrowing can lose digits; the widening overload below is exact.
void vMRV_vCopy (const double* src, float* dst, unsigned int n) { vDSP_vdpsp (src, 1, dst, 1, n); }
void vMRV_vCopy (const float* src, double* dst, unsigned int n) { vDSP_vspdp (src, 1, dst, 1, n); }

// --- Control and queries ------------------------------------------------------

void vMRV_setDAZFTZ (bool on) { kernel().setDAZFTZ (on); }

// The thread stays scheduled, so a waiting loop still needs its own exit condition.
void vMRV_pause() { _mm_pause(); }

bool vMRV_isAligned (const void* p)
{
    const auto low = (std::uint32_t) reinterpret_cast<std::uintptr_t> (p);
    // The mask works only for a power-of-two alignment. For 32 the mask is 31: address 0x1040
    // leaves 0 and passes, 0x1048 leaves 8 and fails. A null pointer counts as aligned.
    return (low & (std::uint32_t) (kernel().getAlignment() - 1)) == 0;
}

// The result can exceed the real register width: a kernel reporting 8 floats yields 16, one
// reporting 32 yields 32. Use it for block sizes, not as a vector step. std::max needs matching
// types, so the kernel's count has to be an int.
unsigned int vMRV_getNumParallel (const float* p) { return (unsigned int) std::max (kernel().getNumParallel (p), 16); }
unsigned int vMRV_getNumParallel (const double* p) { return (unsigned int) std::max (kernel().getNumParallel (p), 8); }
