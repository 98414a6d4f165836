#pragma once

// Spectra of several channels with a fixed number of bins, as two aligned
// channel buffers: real and imaginary parts (Cartesian) or magnitudes and
// phases in radians (Polar). Both buffers are zero after construction.

#include "dsp/buffers/MRVAudioBuffer.h"

namespace MRVSpectrum
{

template <typename T>
class Base
{
public:
    Base (unsigned channels, unsigned bins);
    virtual ~Base() = default;

    Base (const Base&) = delete;
    Base& operator= (const Base&) = delete;

    unsigned getNumChannels() const { return mChannels; }
    unsigned getNumBins() const { return mBins; }

protected:
    unsigned mChannels;
    unsigned mBins;
    MRVAudioBuffer<T> mFirst;
    MRVAudioBuffer<T> mSecond;
};

template <typename T>
class Cartesian : public Base<T>
{
public:
    using Base<T>::Base;

    MRVAudioBuffer<T>& real() { return this->mFirst; }
    MRVAudioBuffer<T>& imag() { return this->mSecond; }
    const MRVAudioBuffer<T>& real() const { return this->mFirst; }
    const MRVAudioBuffer<T>& imag() const { return this->mSecond; }
};

template <typename T>
class Polar : public Base<T>
{
public:
    using Base<T>::Base;

    MRVAudioBuffer<T>& magnitude() { return this->mFirst; }
    MRVAudioBuffer<T>& phase() { return this->mSecond; }
    const MRVAudioBuffer<T>& magnitude() const { return this->mFirst; }
    const MRVAudioBuffer<T>& phase() const { return this->mSecond; }

    // Magnitudes and phases of one channel of a Cartesian spectrum, over the
    // bins both spectra have.
    void setFrom (const Cartesian<T>& spectrum, unsigned channel);
};

extern template class Base<float>;
extern template class Base<double>;
extern template class Polar<float>;
extern template class Polar<double>;

} // namespace MRVSpectrum
