/*
 * Prepares signal handling and binary standard streams, then returns RunZit's status.
 */
#include "platform/FileReplacement.h"
#include "platform/StandardStreams.h"
#include "tools/zit/ZitTool.h"

int main(int argc, char** argv)
{
    RemoveTemporaryOnSignals();
    UseBinaryStandardStreams();
    return RunZit(argc, argv);
}
