/*
 * Clears the two channel buffers behind a spectrum on construction and converts Cartesian bins to
 * magnitude and phase, with the templates instantiated for float and double.
 */
#include "dsp/spectral/MRVSpectrum.h"

#include "core/vector/api/vMRV_complex.h"

#include <algorithm>

namespace MRVSpectrum
{

template <typename T>
Base<T>::Base (unsigned channels, unsigned bins)
    : mChannels (channels), mBins (bins), mFirst (channels, bins), mSecond (channels, bins)
{
    mFirst.clear (bins);
    mSecond.clear (bins);
}

template <typename T>
void Polar<T>::setFrom (const Cartesian<T>& spectrum, unsigned channel)
{
    // With 513 and 257 bins, 257 are converted and the further polar bins keep their earlier
    // values.
    const unsigned bins = std::min (this->mBins, spectrum.getNumBins());
    vMRV_vCartToPolar (spectrum.real().getChannel (channel), spectrum.imag().getChannel (channel),
                       magnitude().getChannel (channel), phase().getChannel (channel), bins);
}

template class Base<float>;
template class Base<double>;
template class Polar<float>;
template class Polar<double>;

} // namespace MRVSpectrum
