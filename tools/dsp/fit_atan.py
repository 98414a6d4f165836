#!/usr/bin/python3
"""Constants of the vector arc tangent (platform/accelerate/vforce/VForceBody.inl).

atan(t) = t - t·z·P(z), z = t², for |t| <= 7/16: P is the near-minimax
(Chebyshev) fit of (t - atan t)/(t z) on z in [0, (7/16)^2], degree 11. Its
absolute error (printed) is far below the 2^-53 that matters. The reduction
points atan(1/2), atan(1), atan(3/2) and pi/2 are split into a double hi and a
double lo part. Prints C++ hexadecimal literals; run with mpmath installed.
"""
import mpmath as mp

mp.mp.dps = 60
zmax = (mp.mpf(7) / 16) ** 2


def p_of(z):
    if z == 0:
        return mp.mpf(1) / 3
    t = mp.sqrt(z)
    return (t - mp.atan(t)) / (t * z)


def hexlit(v):
    return float(v).hex().replace("0x1.", "0x1.").replace("+", "")


coeffs, err = mp.chebyfit(p_of, [0, zmax], 12, error=True)
print(f"// absolute error of P: {mp.nstr(err, 3)}")
print("// P(z) = c0 + c1 z + ... + c11 z^11")
for k, c in enumerate(reversed(coeffs)):
    print(f"    {hexlit(c)}, // c{k} = {mp.nstr(c, 20)}")
for name, v in (("atan(1/2)", mp.atan(mp.mpf(1) / 2)), ("atan(1)", mp.atan(1)),
                ("atan(3/2)", mp.atan(mp.mpf(3) / 2)), ("pi/2", mp.pi / 2)):
    hi = float(v)
    lo = float(v - mp.mpf(hi))
    print(f"    {{ {hexlit(hi)}, {hexlit(lo)} }}, // {name}")
