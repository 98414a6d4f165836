#pragma once

// User preferences in the platform's per-user store.
//
// A domain is either shared by all of the maker's products (the prefix
// alone) or belongs to one product (prefix, point, product name). Nothing is
// cached here: every get asks the store, every set hands the value to it,
// and synchronizePreferences() writes the domain to disk.

#include <cstddef>
#include <string>
#include <utility>

// The domain (application ID) a preference key lives in.
//
// A preference is named by a key and a domain, both texts. Built from two
// plain strings, a preference whose caller swapped them would compile and
// silently read and write a key named like a domain in a domain named like a
// key. So the two are types of their own: a domain comes only from
// makePreferencesAppID (or from explicitly wrapping a stored ID), a key
// converts from text, and QWKAppPreference takes them in one order only.
class QWKPreferenceDomain
{
public:
    explicit QWKPreferenceDomain (std::string applicationID) : id (std::move (applicationID)) {}

    const std::string& text() const noexcept { return id; }

    // The free functions below take the application ID as text.
    operator const std::string&() const noexcept { return id; }

    bool operator== (const QWKPreferenceDomain&) const = default;

private:
    std::string id;
};

// A preference key. Converts from text, so `QWKAppPreference ("UIScale",
// domain)` reads naturally; a domain never converts into a key implicitly.
class QWKPreferenceKey
{
public:
    QWKPreferenceKey (std::string keyText) : name (std::move (keyText)) {}
    QWKPreferenceKey (const char* keyText) : name (keyText) {}

    const std::string& text() const noexcept { return name; }

private:
    std::string name;
};

// "com.<maker>", or "com.<maker>.<name>" for a non-empty name.
QWKPreferenceDomain makePreferencesAppID (const std::string& name);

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

    // Key first, then domain.
    QWKAppPreference (QWKPreferenceKey preferenceKey, QWKPreferenceDomain domain);

    // The swapped order is refused at compile time.
    QWKAppPreference (QWKPreferenceDomain, QWKPreferenceKey) = delete;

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
