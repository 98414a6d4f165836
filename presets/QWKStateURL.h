#pragma once

// The state URL: the whole parameter state of an instance as a web address,
// "<product page>/<version>?code=value&code=value", listing every parameter
// (but Master On/Off) that differs from its default by its short code and
// plain value. The editor copies it to the clipboard, shows it and stores it
// with saved presets; pasting one sets every parameter.
//
// Free functions on the product's constants and table, so that the editor,
// the preset forms and the diagnostics all share one format.

#include "presets/QWKPresetProduct.h"

#include <span>
#include <string>
#include <vector>

// The value text of a state URL: six significant digits, plain notation for
// decimal exponents -4 … 5, otherwise mantissa "e" sign and at least two
// exponent digits; trailing fraction zeros and a bare decimal point removed.
std::string stateURLValueText (float value);

// The state URL of plain values in table order (one per parameter). A
// follower whose link switch is on is left out: its value comes from its
// source. Throws std::invalid_argument when the number of values is not the
// table's.
std::string buildStateURL (const QWKPresetProduct& product, std::span<const float> plainValues);

// What pasting a text sets: one normalised value per parameter in table
// order. Pairs are read from the query (the text between the first and the
// second "?") split at "&" and "=", then again split at "/" and ":"; the last
// assignment of a parameter wins; a key is matched exactly against every
// short code. A value that is not a finite number ("nan", "inf") is skipped,
// as if the pair were absent; a finite one is clamped to the parameter's
// range before it is converted. Parameters named by no pair get their
// default. Never fails: any text gives a full state.
std::vector<float> parseStateURL (const QWKPresetProduct& product, const std::string& text);
