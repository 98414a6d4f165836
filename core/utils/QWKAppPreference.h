#pragma once

// User preferences in the platform's per-user store.
//
// A domain is either shared by all of the maker's products (the prefix
// alone) or belongs to one product (prefix, point, product name). Nothing is
// cached here: every get asks the store, every set hands the value to it,
// and synchronizePreferences() writes the domain to disk.

#include <cstddef>
#include <string>

// "com.<maker>", or "com.<maker>.<name>" for a non-empty name.
std::string makePreferencesAppID (const std::string& name);

enum class QWKPreferenceType
{
    integer,
    string
};

// A value read from the store: the integer holds the number (converted to
// 32 bits) or the text holds the string, as the type says.
struct QWKPreferenceValue
{
    QWKPreferenceType type = QWKPreferenceType::integer;
    int integer = 0;
    bool exact = true; // the stored number fitted a 32-bit integer without change
    std::string text;
};

// True, with the value, when the key exists in the domain with the expected
// type; false when it is missing or of another type.
bool copyPreferenceValue (const std::string& applicationID, const std::string& key, QWKPreferenceType expectedType,
                          QWKPreferenceValue& value);

void setPreferenceValue (const std::string& applicationID, const std::string& key, int value);
void setPreferenceValue (const std::string& applicationID, const std::string& key, const std::string& value);

// Writes the domain's pending changes and reloads it. Returns false when the
// write failed; the changes stay pending for the next call.
bool synchronizePreferences (std::string applicationID);

// One preference key in one domain. succeeded tells the result of the last
// get or set made through this object.
class QWKAppPreference
{
public:
    // Longest text, terminating zero included, that getString() hands out.
    static constexpr std::size_t maxStringBytes = 8192;

    QWKAppPreference (std::string key, std::string applicationID);

    QWKAppPreference& setInt (int value);
    QWKAppPreference& setString (const std::string& value);

    // The stored text up to its first zero byte. Empty, with succeeded false,
    // when no string is stored or it does not fit maxStringBytes.
    std::string getString();

    // The stored number converted to 32 bits; succeeded is false when there
    // is no number (the result is then 0) or the conversion was not exact
    // (the converted value is still returned).
    int getInt();

    const std::string& getKey() const { return key; }
    const std::string& getApplicationID() const { return applicationID; }
    bool succeeded() const { return lastSucceeded; }

private:
    std::string key;
    std::string applicationID;
    bool lastSucceeded = false;
};
