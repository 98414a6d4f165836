#pragma once

// A value together with a flag that says whether it holds anything.
//
// Built without a value it is invalid; setting a value makes it valid; reset
// makes it invalid again. Reading the value of an invalid one throws
// std::runtime_error "MRVChecked: value not valid" instead of handing out
// whatever happened to be stored: a reading that was never measured, or a
// table entry that carries no value, must not pass for a real number.
//
// Unlike std::optional the stored value always exists (T is default
// constructed), so the type stays a plain literal type for constant tables
// and its layout is the {value, valid} pair that records expect.

#include <stdexcept>
#include <utility>

template <typename T>
class MRVChecked
{
public:
    constexpr MRVChecked() = default;
    constexpr MRVChecked (T v) : mValue (std::move (v)), mValid (true) {}

    constexpr bool isValid() const noexcept { return mValid; }
    constexpr explicit operator bool() const noexcept { return mValid; }

    // The value; throws when there is none.
    constexpr const T& value() const
    {
        if (! mValid) throw std::runtime_error ("MRVChecked: value not valid");
        return mValue;
    }

    constexpr T& value()
    {
        if (! mValid) throw std::runtime_error ("MRVChecked: value not valid");
        return mValue;
    }

    // The value, or the fallback when there is none.
    constexpr T valueOr (T fallback) const { return mValid ? mValue : std::move (fallback); }

    constexpr void set (T v)
    {
        mValue = std::move (v);
        mValid = true;
    }

    constexpr MRVChecked& operator= (T v)
    {
        set (std::move (v));
        return *this;
    }

    // Forgets the value: the object reads as never set.
    constexpr void reset()
    {
        mValue = T {};
        mValid = false;
    }

    // Two invalid ones are equal whatever they store; valid ones compare
    // their values.
    friend constexpr bool operator== (const MRVChecked& a, const MRVChecked& b)
    {
        if (a.mValid != b.mValid) return false;
        return ! a.mValid || a.mValue == b.mValue;
    }

private:
    T mValue {};
    bool mValid = false;
};
