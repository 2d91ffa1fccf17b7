// The zit texture tool as a function: what `zit ARGUMENTS...` does, and its exit status.
// The program's main calls it; the fuzz targets call it too.
#pragma once

int RunZit(int argc, char** argv);
