#pragma once

// Invariants that every product's parameter table must keep, written once
// and run over each product's table. A product's test instantiates the
// suite with its table:
//
//   INSTANTIATE_TEST_SUITE_P (Product0066, ParameterTableInvariants,
//                             testing::Values (&MRV0066::parameterTable), tableName);

#include "params/ParameterTable.h"

#include <gtest/gtest.h>

#include <string>

using ParameterTableGetter = const ParameterTable& (*) ();

class ParameterTableInvariants : public testing::TestWithParam<ParameterTableGetter>
{
protected:
    const ParameterTable& table() const { return GetParam()(); }
};

// "Product0066" for the test names.
std::string tableName (const testing::TestParamInfo<ParameterTableGetter>& info);
