#pragma once

// Drives a product sketch's frame update the way the sketch host does,
// without GL: the first parameter update from the product's defaults (every
// parameter reads as changed), then frames in which the test sets plain
// values and their changed flags. Each frame clears the flags afterwards,
// as the host's next parameter update would.

#include "gui/sketch/QWKSketchAbstract.h"
#include "params/ParameterConversions.h"
#include "params/ParameterTable.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

namespace view_test
{

class ProductSketchDriver
{
public:
    explicit ProductSketchDriver (QWKSketchAbstract& hostIn)
        : host (hostIn), n (hostIn.product.parameterCount), pairs (std::make_unique<std::atomic<std::uint64_t>[]> (n))
    {}

    // The host's first update: every parameter at its default, all changed.
    void start()
    {
        const auto& table = *host.product.parameterTable;
        for (unsigned i = 0; i < n; ++i)
        {
            const float v = plainToNormalised (table, i, plainDefault (table, i));
            std::uint32_t bits;
            std::memcpy (&bits, &v, sizeof bits);
            pairs[i].store ((std::uint64_t (bits) << 32) | bits);
        }
        host.updateParameters (true, pairs.get());
        frame();
    }

    // A new plain value in both views, marked changed in both.
    void set (unsigned index, float plain)
    {
        host.latestPlain[index] = host.displayedPlain[index] = plain;
        host.latestChanged[index] = host.displayedChanged[index] = true;
    }
    // A value without a changed flag (as if it had moved earlier).
    void setQuietly (unsigned index, float plain) { host.latestPlain[index] = host.displayedPlain[index] = plain; }

    void frame()
    {
        host.frameUpdate (QWKSketchAbstract::frameStep);
        std::fill_n (host.latestChanged.get(), n, false);
        std::fill_n (host.displayedChanged.get(), n, false);
    }

    float value (unsigned index) const { return host.latestPlain[index]; }

    QWKSketchAbstract& host;
    const unsigned n;
    std::unique_ptr<std::atomic<std::uint64_t>[]> pairs;
};

} // namespace view_test
