#include "plugin/QWKCPUUsage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace
{

using juce::QWKCPUUsage;
using namespace std::chrono_literals;

// The published load against the plain arithmetic mean in long double.
TEST (CPUUsage, PublishesTheMeanOfThePeriodsSinceTheLastReset)
{
    QWKCPUUsage usage;
    usage.enabled = true;
    const std::vector<std::chrono::microseconds> elapsed = { 100us, 250us, 50us, 1000us, 333us, 0us, 750us };
    const double budget = 0.001; // a block of 1 ms
    long double sum = 0;
    auto t = QWKCPUUsage::Clock::time_point {};
    for (std::size_t k = 0; k < elapsed.size(); ++k)
    {
        usage.begin (t);
        usage.end (t + elapsed[k], budget);
        sum += 100.0L * (long double) elapsed[k].count() * 1e-6L / (long double) budget;
        EXPECT_NEAR (usage.load.load(), (double) (sum / (long double) (k + 1)), 1e-4) << k;
        t += 1ms;
    }

    // -1 asks for a new average: the next period starts it.
    usage.load = -1.0f;
    usage.begin (t);
    usage.end (t + 400us, budget);
    EXPECT_FLOAT_EQ (usage.load.load(), 40.0f);
    EXPECT_EQ (usage.count, 1);
}

TEST (CPUUsage, MeasuresOnlyWhileEnabledAndOnlyBegunPeriods)
{
    QWKCPUUsage usage;
    const auto t = QWKCPUUsage::Clock::time_point {};
    usage.begin (t); // switched off: nothing begins
    usage.end (t + 1ms, 0.001);
    EXPECT_EQ (usage.load.load(), -1.0f);
    EXPECT_EQ (usage.count, 0);

    usage.enabled = true;
    usage.end (t + 1ms, 0.001); // no period begun
    EXPECT_EQ (usage.count, 0);

    // A frame against 1/60 s: 4 ms is 24 percent.
    usage.begin (t);
    usage.end (t + 4ms, 1.0 / 60.0);
    EXPECT_NEAR (usage.load.load(), 24.0, 1e-4);
}

} // namespace
