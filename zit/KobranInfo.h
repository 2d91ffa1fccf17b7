// KOBRAN's name line and filter description: macros, so that the version resource (compiled
// from cmake/VersionInfo.rc.in, which includes this file) describes the DLL in the same words.
#pragma once

#define KOBRAN_NAME_LINE "KOBRAN.spi ZIT texture import plug-in version " PROJECT_VERSION " (C) 2026 the KOBRAN authors"
#define KOBRAN_DESCRIPTION "*.ZIT format(AL/Zdd/Ga/FL)"
