// The suite's main: GoogleTest's, after the one command line on which the program measures a
// plug-in call in a fresh process for a test that ran it again (see host/PeakMemory.h).
#include "host/PeakMemory.h"

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv)
{
#ifdef __linux__
    if (argc == 4 && std::strcmp(argv[1], PeakMemoryOption) == 0)
        return PrintPeakOfGetPicture(argv[2], argv[3]);
#endif
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
