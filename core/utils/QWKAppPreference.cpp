/*
 * Reads and writes typed preferences through the platform store and reduces stored numbers to
 * 32-bit integers. Each getter asks copyPreferenceValue for one expected type, which fetches the
 * entry, rejects a missing or differently typed one and converts the rest. The object then records
 * in lastSucceeded whether the result can be taken at face value, so read that flag before the
 * next get or set overwrites it.
 */
#include "core/utils/QWKAppPreference.h"

#include "platform/preferences/PreferenceStore.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{

// The maker's reverse-DNS prefix, shared by all of its products.
constexpr const char* makerDomain = "com.ostrel";

// The store's number as a 32-bit integer, rounding toward zero and
// saturating, and whether that kept the value unchanged.
void toInt32 (const preferences::Value& v, int& out, bool& exact)
{
    constexpr auto lo = std::numeric_limits<int>::min();
    constexpr auto hi = std::numeric_limits<int>::max();

    if (v.isInteger())
    {
        const auto i = v.integer();
        // Clamping comes before the cast: 3000000000 gives 2147483647, and the comparison below
        // then marks it inexact.
        out = i < lo ? lo : i > hi ? hi : int (i);
        exact = out == i;
        return;
    }

    const double r = v.real();
    // NaN fails every ordered comparison and would reach the cast, so it is caught first. Casting
    // NaN or an out-of-range double to int is undefined behaviour.
    if (std::isnan (r))
        out = 0;
    else if (r <= double (lo))
        out = lo;
    else if (r >= double (hi))
        out = hi;
    else
        out = int (r);
    // 2.7 becomes 2 and is inexact, while 5.0 stays exact. NaN equals nothing, so its 0 is inexact
    // too.
    exact = double (out) == r;
}

} // namespace

QWKPreferenceDomain makePreferencesAppID (const std::string& name)
{
    return QWKPreferenceDomain (name.empty() ? std::string (makerDomain) : std::string (makerDomain) + "." + name);
}

bool copyPreferenceValue (const std::string& applicationID, const std::string& key, QWKPreferenceType expectedType,
                          QWKPreferenceValue& value)
{
    const auto stored = preferences::copyValue (applicationID, key);
    if (! stored) return false;

    switch (expectedType)
    {
        case QWKPreferenceType::integer:
            if (stored->type() != preferences::ValueType::number) return false;
            // The result is cleared only after the type check, so a failed call leaves the
            // caller's value as it was.
            value = {};
            value.type = QWKPreferenceType::integer;
            toInt32 (*stored, value.integer, value.exact);
            return true;

        case QWKPreferenceType::string:
            if (stored->type() != preferences::ValueType::string) return false;
            value = {};
            value.type = QWKPreferenceType::string;
            value.text = stored->string();
            return true;
    }
    return false;
}

void setPreferenceValue (const std::string& applicationID, const std::string& key, int value)
{
    preferences::setValue (applicationID, key, preferences::Value (value));
}

void setPreferenceValue (const std::string& applicationID, const std::string& key, const std::string& value)
{
    preferences::setValue (applicationID, key, preferences::Value (value));
}

bool synchronizePreferences (std::string applicationID) { return preferences::synchronize (applicationID); }

// From here on both names are plain strings, so the compiler no longer catches a swap: the calls
// below must pass applicationID first, then key.
QWKAppPreference::QWKAppPreference (QWKPreferenceKey preferenceKey, QWKPreferenceDomain domain)
    : key (preferenceKey.text()), applicationID (domain.text())
{}

QWKAppPreference& QWKAppPreference::setInt (int value)
{
    setPreferenceValue (applicationID, key, value);
    lastSucceeded = true;
    return *this;
}

QWKAppPreference& QWKAppPreference::setString (const std::string& value)
{
    setPreferenceValue (applicationID, key, value);
    lastSucceeded = true;
    return *this;
}

std::string QWKAppPreference::getString()
{
    QWKPreferenceValue value;
    lastSucceeded = false;

    if (! copyPreferenceValue (applicationID, key, QWKPreferenceType::string, value)) return {};

    // The text must fit the transfer buffer with its terminating zero; a text
    // that does not is reported as a failure, not handed out cut short.
    if (value.text.size() + 1 > maxStringBytes) return {};

    lastSucceeded = true;
    return value.text.substr (0, value.text.find ('\0'));
}

int QWKAppPreference::getInt()
{
    QWKPreferenceValue value;

    if (! copyPreferenceValue (applicationID, key, QWKPreferenceType::integer, value))
    {
        lastSucceeded = false;
        return 0;
    }

    // A stored 0.5 returns 0 with the flag false, exactly like a missing key, so the two cannot be
    // told apart here.
    lastSucceeded = value.exact;
    return value.integer;
}
