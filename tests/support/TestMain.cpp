// Test entry point: the process locale comes from the environment (LC_ALL), as a desktop
// program's does once its toolkit calls setlocale, so number text must never depend on it.
#include <clocale>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
