@echo off
rem Registers the WIC decoders of ZIT textures and Softimage PIC pictures for every program on
rem this machine: on 64-bit Windows both the 64-bit decoders (Explorer, the photo viewers, most
rem programs) and the 32-bit ones (32-bit programs); on 32-bit Windows the 32-bit ones. The
rem registry entries are the machine's: run this as an administrator. The decoders are loaded
rem from this folder, so keep it where it is; uninstall.cmd removes the entries again.
setlocal
set "here=%~dp0"
set "verb=registered"
set "switch="
goto start

:run
rem %1 the regsvr32 of one architecture, %2 the folder of that architecture's decoders.
for %%D in (ZitWic PicWic) do (
  "%~1" /s %switch% "%here%%~2\%%D.dll"
  if errorlevel 1 (
    echo %~2\%%D.dll: FAILED, not %verb%
    set "status=1"
  ) else (
    echo %~2\%%D.dll: %verb%
  )
)
exit /b

:start
rem A 32-bit command prompt on 64-bit Windows sees the 64-bit System32 as Sysnative.
set "system=%SystemRoot%\System32"
if defined PROCESSOR_ARCHITEW6432 set "system=%SystemRoot%\Sysnative"
set "status=0"
if exist "%SystemRoot%\SysWOW64\regsvr32.exe" (
  call :run "%system%\regsvr32.exe" win64
  call :run "%SystemRoot%\SysWOW64\regsvr32.exe" win32
) else (
  call :run "%system%\regsvr32.exe" win32
)
if "%status%"=="0" (
  echo Done: programs that read pictures through WIC now open ZIT and PIC files.
) else (
  echo Some decoders were not %verb%. Run this file as an administrator.
)
exit /b %status%
