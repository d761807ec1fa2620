// main() of the box store's test programs: runs a child role when started as
// one (process.h), the tests otherwise.
#include <gtest/gtest.h>

#include "process.h"

int main(int argc, char** argv)
{
    bool isChild = false;
    const int code = boxtest::runChildRole(argc, argv, isChild);
    if (isChild) return code;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
