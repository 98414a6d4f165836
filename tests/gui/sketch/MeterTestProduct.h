#pragma once

// The meter views' tests run in a product shaped like the compressor: its
// 57-row parameter table (the views take the Threshold and Makeup Gain
// controls' geometry, ranges and colours from it), its canvas and regions,
// and a layout of our own with one entry per view:
//
//   historyId    the gain-reduction history   (247, 0, 253, 384), metering
//   thresholdId  over the Threshold control   (10, 192, 76, 120), parameter 3
//   makeupId     over the Makeup Gain control (86, 192, 76, 120), parameter 5
//   vuId         the needle meter             (500, 71, 62, 62), in the sidebar
//   filterId     spectrum and response        (600, 24, 273, 240), metering
//   bigVuId      a needle meter large enough for pixel probes (600, 270, 200, 120)
//   unlinkedId   a view without a parameter   (10, 10, 40, 40)

#include "gui/sketch/SketchProduct.h"
#include "gui/sketch/QWSketchAudioParams.h"

namespace meter_test
{

enum : int
{
    historyId = 0,
    thresholdId = 3,
    makeupId = 4,
    vuId = 6,
    filterId = 9,
    bigVuId = 10,
    unlinkedId = 11
};

// Parameter rows the level views stand for.
constexpr int threshold = 3;  // -60 .. 0 dB
constexpr int makeupGain = 5; // 0 .. 30 dB

const SketchProduct& product();

inline QWSketchAudioParams configuration (double sampleRate = 48000.0, int maximumBlock = 512, int outputs = 2)
{
    return { maximumBlock, maximumBlock, sampleRate, sampleRate, 2, outputs, 0, 1, 1 };
}

} // namespace meter_test
