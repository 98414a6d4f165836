#pragma once

// The number of members of an aggregate, found by asking how many
// initialisers of a type that converts to anything it accepts.
//
// Generated tables write every member of a record with designated
// initialisers; a member added to the record but not to its generator would
// otherwise be left at its default without a word. The generated code
// asserts the count it wrote against this.

#include <cstddef>
#include <utility>

namespace aggregate_arity_detail
{

// Converts to any member type. Only used in unevaluated contexts.
struct AnyMember
{
    template <typename T>
    operator T() const;
};

template <typename T, std::size_t... I>
constexpr bool initialisableWith (std::index_sequence<I...>)
{
    return requires { T { ((void) I, AnyMember {})... }; };
}

template <typename T, std::size_t N>
constexpr std::size_t arityFrom()
{
    if constexpr (! initialisableWith<T> (std::make_index_sequence<N + 1> {}))
        return N;
    else
        return arityFrom<T, N + 1>();
}

} // namespace aggregate_arity_detail

template <typename T>
constexpr std::size_t aggregateArity()
{
    return aggregate_arity_detail::arityFrom<T, 0>();
}
