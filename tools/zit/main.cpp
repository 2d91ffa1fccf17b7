#include "tools/zit/ZitTool.h"

int main(int argc, char** argv)
{
    return RunZit(argc, argv);
}
