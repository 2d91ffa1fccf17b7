# The decoders under Wine, as Windows programs meet them, in a fresh prefix of one architecture
# made for this run: registered with regsvr32, every sample (and a copy without its extension)
# decoded by WicClient through WIC to the pinned pixels, the decoders' methods checked, the
# hostile files given an error or a picture, and after regsvr32 /u the registry as it was.
# cmake -DWINE=loader -DARCH=win32|win64 -DBIN=folder-of-dlls-and-client -DSOURCE=checkout
#       -DWORK=folder -P CheckWic.cmake
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/out ${WORK}/bare ${WORK}/bare-out)
set(ENV{WINEPREFIX} ${WORK}/prefix)
set(ENV{WINEARCH} ${ARCH})
set(ENV{WINEDEBUG} -all)
# A prefix made for one test needs neither .NET nor the HTML engine: no installer is offered.
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")

# Z: is the root of the Unix file system in every Wine prefix.
function(windows_path out path)
  string(REPLACE "/" "\\" path "${path}")
  set(${out} "Z:${path}" PARENT_SCOPE)
endfunction()

function(run_wine what)
  execute_process(COMMAND ${WINE} ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}\n${errors}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

# The registry as Wine keeps it, once the server has written it out, without the times of
# change every key carries and the date Wine's display driver writes at every start.
function(registry out)
  execute_process(COMMAND wineserver -w)
  set(text "")
  foreach(hive system.reg user.reg)
    file(STRINGS ${WORK}/prefix/${hive} lines)
    list(FILTER lines EXCLUDE REGEX "^#time=|^\"DriverDateData\"=")
    list(TRANSFORM lines REPLACE "^(\\[.*\\]) [0-9]+$" "\\1")
    string(JOIN "\n" hiveText ${lines})
    string(APPEND text "${hive}\n${hiveText}\n")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(client what)
  run_wine("WicClient ${what}" ${BIN}/WicClient.exe ${ARGN})
  set(output "${output}" PARENT_SCOPE)
endfunction()

run_wine("wineboot" wineboot -i)

file(GLOB samples LIST_DIRECTORIES false ${SOURCE}/samples/*.zit ${SOURCE}/samples/*.pic)
list(SORT samples)
set(windowsSamples)
set(bareSamples)
foreach(sample IN LISTS samples)
  windows_path(path ${sample})
  list(APPEND windowsSamples ${path})
  # WIC finds the decoder by the file's first bytes, not its name.
  get_filename_component(name ${sample} NAME_WLE)
  file(COPY_FILE ${sample} ${WORK}/bare/${name})
  windows_path(path ${WORK}/bare/${name})
  list(APPEND bareSamples ${path})
endforeach()
list(GET windowsSamples 0 firstSample)

# Before registration no decoder is found; the registry is taken after that first run, so
# that what Wine itself writes on a program's first start is not counted as ours. Another
# program has claimed .pic's content type: registration must leave it, and removal keep it.
client("before registration" absent ${windowsSamples})
set(foreignContentType "\"Content Type\"=\"image/x-pict\"")
run_wine("reg add" reg add "HKEY_CLASSES_ROOT\\.pic" /v "Content Type" /d "image/x-pict" /f)
registry(before)

foreach(dll ZitWic PicWic)
  windows_path(path ${BIN}/${dll}.dll)
  run_wine("regsvr32 ${dll}.dll" regsvr32 /s ${path})
endforeach()

# What registration wrote: each decoder's class and its place among WIC's decoders, and the
# extension's entries for Explorer (Wine keeps HKEY_CLASSES_ROOT under Software\\Classes).
registry(registered)
set(wanted
    "[Software\\\\Classes\\\\CLSID\\\\{44E1C47B-88C6-4528-8296-921BC694D218}\\\\InprocServer32]"
    "[Software\\\\Classes\\\\CLSID\\\\{7ED96837-96F0-4812-B211-F13C24117ED3}\\\\Instance\\\\{5AC6E933-2F45-4AA2-84DE-30F4320FE3D6}]"
    "[Software\\\\Classes\\\\.zit\\\\ShellEx\\\\{E357FCCD-A995-4576-B01F-234630154E96}]"
    "\"PerceivedType\"=\"image\""
    "\"Content Type\"=\"image/x-zit\""
    "${foreignContentType}"
    "\".pic\"=\"picture\"")
foreach(entry IN LISTS wanted)
  string(FIND "${registered}" "${entry}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "after registration the registry lacks ${entry}")
  endif()
endforeach()
string(FIND "${registered}" "\"Content Type\"=\"image/x-pic\"" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "registration overwrote another program's content type of .pic")
endif()

windows_path(out ${WORK}/out)
client("decode" decode ${out} ${windowsSamples})
windows_path(bareOut ${WORK}/bare-out)
client("decode without extensions" decode ${bareOut} ${bareSamples})

# Every sample's bitmap is the one spihost writes of the plug-ins' (samples/outputs.sha256).
file(STRINGS ${SOURCE}/samples/outputs.sha256 lines REGEX "\\.bmp$")
set(faults)
set(count 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([0-9a-f]+)  (.+)\\.bmp$")
    message(FATAL_ERROR "outputs.sha256: not a sha256sum line: ${line}")
  endif()
  set(expected ${CMAKE_MATCH_1})
  set(name ${CMAKE_MATCH_2})
  get_filename_component(bare ${name} NAME_WLE)
  foreach(written ${WORK}/out/${name}.bmp ${WORK}/bare-out/${bare}.bmp)
    if(NOT EXISTS ${written})
      list(APPEND faults "${written}: not written")
      continue()
    endif()
    file(SHA256 ${written} actual)
    if(NOT actual STREQUAL expected)
      list(APPEND faults "${written}: SHA-256 ${actual}, pinned ${expected}")
    endif()
    math(EXPR count "${count} + 1")
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " report)
  message(FATAL_ERROR "WIC's pixels differ from the plug-ins':\n  ${report}")
endif()
message(STATUS "${ARCH}: ${count} bitmaps decoded through WIC match the pinned outputs")

windows_path(work ${WORK})
windows_path(texture ${SOURCE}/samples/tile-argb8888-mipmaps.zit)
windows_path(picture ${SOURCE}/samples/rle-rgba.pic)
client("checks" checks ${work} ${texture} ${picture})
message(STATUS "${ARCH}: ${output}")

# Damaged and hostile files: an error or a picture, and the client lives to say so.
file(GLOB hostile LIST_DIRECTORIES false ${SOURCE}/fuzz/corpus/zit/* ${SOURCE}/fuzz/corpus/pic/*
     ${SOURCE}/fuzz/regressions/*.zit ${SOURCE}/fuzz/regressions/*.pic)
set(windowsHostile)
foreach(file IN LISTS hostile)
  windows_path(path ${file})
  list(APPEND windowsHostile ${path})
endforeach()
client("hostile files" hostile ${windowsHostile})
string(REGEX MATCHALL "[^\n]+: (error|picture)" answered "${output}")
list(LENGTH answered answeredCount)
list(LENGTH hostile hostileCount)
if(NOT answeredCount EQUAL hostileCount)
  message(FATAL_ERROR "hostile files: ${answeredCount} of ${hostileCount} answered:\n${output}")
endif()

foreach(dll ZitWic PicWic)
  windows_path(path ${BIN}/${dll}.dll)
  run_wine("regsvr32 /u ${dll}.dll" regsvr32 /s /u ${path})
endforeach()
client("after removal" absent ${windowsSamples})
registry(after)
if(NOT before STREQUAL after)
  file(WRITE ${WORK}/registry-before.txt "${before}")
  file(WRITE ${WORK}/registry-after.txt "${after}")
  execute_process(COMMAND diff -u ${WORK}/registry-before.txt ${WORK}/registry-after.txt OUTPUT_VARIABLE difference)
  message(FATAL_ERROR "regsvr32 /u left the registry changed:\n${difference}")
endif()
message(STATUS "${ARCH}: registered, decoded and removed cleanly")
file(REMOVE_RECURSE ${WORK})
