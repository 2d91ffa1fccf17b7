@echo off
rem Removes what install.cmd registered: the WIC decoders of ZIT textures and Softimage PIC
rem pictures, 64-bit and 32-bit on 64-bit Windows, 32-bit on 32-bit Windows, and the entries
rem that showed the files in Explorer through them. Run it as an administrator, from the folder
rem the decoders were registered from; the files can be deleted afterwards.
setlocal
set "here=%~dp0"
set "verb=removed"
set "switch=/u"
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
  echo Done: the decoders are no longer registered.
) else (
  echo Some decoders were not %verb%. Run this file as an administrator.
)
exit /b %status%
