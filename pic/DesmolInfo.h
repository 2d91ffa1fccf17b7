// DESMOL's name line and filter description: macros, so that the version resource (compiled
// from cmake/VersionInfo.rc.in, which includes this file) describes the DLL in the same words.
#pragma once

// The name line keeps the plug-in's own version 1.01, which hosts show and bug reports quote;
// the release version of the files is in the version resource.
#define DESMOL_NAME_LINE "DESMOL.spi Softimage PIC import plug-in version 1.01 (C) 2026 the DESMOL authors"
#define DESMOL_DESCRIPTION "*.PIC format(Softimage)"
