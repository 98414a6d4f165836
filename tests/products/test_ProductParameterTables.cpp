// The invariants every product's parameter table keeps, run over both
// products' tables: one suite, one instantiation, a test name per product.
#include "products/0066/params/MRV0066Parameters.h"
#include "products/0067/params/MRV0067Parameters.h"
#include "tests/params/ParameterTableInvariants.h"

#include <gtest/gtest.h>

INSTANTIATE_TEST_SUITE_P (Products, ParameterTableInvariants,
                          testing::Values (&MRV0066::parameterTable, &MRV0067::parameterTable), tableName);
