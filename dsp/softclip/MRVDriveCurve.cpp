#include "dsp/softclip/MRVDriveCurve.h"

#include "core/vector/vMRV.h"

#include <algorithm>
#include <cmath>

namespace MRVSoftClip
{

unsigned driveCurveFftSize (double sampleRate) { return MRVCurveEQ<double>::fftSizeFor (1024, sampleRate); }

double driveTiltDb (const MRVSoftClipMode& mode, double drivePosition)
{
    return std::sqrt (std::max (drivePosition, 0.0)) * mode.driveTiltDb;
}

void computeDriveCurveDb (const double* frequencies, unsigned n, double tiltDb, double* curveDb, double* work1,
                          double* work2)
{
    if (tiltDb == 0.0)
    {
        vMRV_vFill (curveDb, 0.0, n);
        return;
    }
    // A floor of 12 dB keeps the transition band as wide for small tilts as
    // for a tilt of 12 dB; the curve is then scaled down to T.
    const double A = std::max (std::fabs (tiltDb), 12.0);
    const double k = std::log10 (std::pow (10.0, A / 10.0) - 1.0);
    const double w = 1.0 / (std::pow (10.0, k) + 1.0);

    // work1 = ln f; work2 = L = 1 / ((f/400)^k + 1); curveDb = H.
    vMRV_vsMax (frequencies, 1.0, work1, n);
    vMRV_vLog (work1, work1, n);
    vMRV_vsMulsAdd (work1, k, -k * std::log (400.0), work2, n);
    vMRV_vExp (work2, work2, n);
    vMRV_vsAdd (work2, 1.0, work2, n);
    vMRV_vRec (work2, work2, n);
    vMRV_vsMulsAdd (work1, -k, k * std::log (4000.0), curveDb, n);
    vMRV_vExp (curveDb, curveDb, n);
    vMRV_vsAdd (curveDb, 1.0, curveDb, n);
    vMRV_vRec (curveDb, curveDb, n);
    vMRV_vSqrt (curveDb, curveDb, n);

    // (−T/A) · 10 log10(H w + L).
    vMRV_vsMulAdd (curveDb, w, work2, curveDb, n);
    vMRV_vLog (curveDb, curveDb, n);
    vMRV_vsMul (curveDb, (-tiltDb / A) * (10.0 / std::log (10.0)), curveDb, n);
}

void applyDriveTilt (MRVCurveEQ<double>& eq, double tiltDb)
{
    computeDriveCurveDb (eq.mFrequencies.data(), eq.mBins, tiltDb, eq.mCurve.data(), eq.mWork.data(),
                         eq.mWeighted.data());
    eq.mEq->setMagnitudesDb (eq.mCurve.data());
}

} // namespace MRVSoftClip
