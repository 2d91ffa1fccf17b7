#include "platform/FileReplacement.h"
#include "tools/zit/ZitTool.h"

int main(int argc, char** argv)
{
    RemoveTemporaryOnSignals();
    return RunZit(argc, argv);
}
