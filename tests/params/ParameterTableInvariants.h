#pragma once

// Invariants that every product's parameter table must keep, written once
// and run over every product's table in one instantiation
// (tests/products/test_ProductParameterTables.cpp):
//
//   INSTANTIATE_TEST_SUITE_P (Products, ParameterTableInvariants,
//                             testing::Values (&MRV0066::parameterTable, &MRV0067::parameterTable),
//                             tableName);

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
