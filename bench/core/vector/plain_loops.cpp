// Plain loops, compiled with -O3 -march=native: what the compiler alone makes
// of each operation on this processor.

namespace plain
{

void vAdd (const float* a, const float* b, float* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = a[i] + b[i];
}

void vMul (const float* a, const float* b, float* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = a[i] * b[i];
}

float sumSq (const float* x, unsigned n)
{
    float s = 0;
    for (unsigned i = 0; i < n; ++i)
        s += x[i] * x[i];
    return s;
}

void vClip (const float* x, float lo, float hi, float* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
    {
        const float v = x[i] > lo ? x[i] : lo;
        out[i] = v < hi ? v : hi;
    }
}

} // namespace plain
