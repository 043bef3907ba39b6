# Writes a program's man page from its own --help, so that `man PROGRAM` says what
# `PROGRAM --help` says; run whenever the program is linked (CMakeLists.txt, linex_man_page()).
#
#   cmake -DPROGRAM=FILE -DNAME=NAME -DSUMMARY=TEXT -DVERSION=X.Y.Z -DPAGE=OUT.1 [-DCOMMANDS=ON]
#         -P man_page.cmake
#
# The page: NAME (NAME and SUMMARY), DESCRIPTION (`PROGRAM --help`) and, with COMMANDS, a section
# per command its --help lists ("  NAME  summary" rows) and per command `PROGRAM campaign --help`
# names ("PROGRAM campaign NAME ..."), each the command's own --help. The help texts are set
# without filling (.nf), each line as it is: a backslash reads \e, a hyphen \- (so that options
# copy as typed), and a line that starts with a control character (. or ') starts with \&.
cmake_minimum_required(VERSION 3.25)

foreach(var PROGRAM NAME SUMMARY VERSION PAGE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "man_page.cmake: -D${var}=... is missing")
  endif()
endforeach()

# The standard output of PROGRAM with the arguments after `out`, which must succeed.
function(help_of out)
  execute_process(COMMAND "${PROGRAM}" ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " words "${ARGN}")
    message(FATAL_ERROR "man_page.cmake: '${PROGRAM} ${words}' failed: ${status}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# `text` as a block of roff that shows it line for line.
function(as_roff out text)
  if(NOT text MATCHES "\n$")
    string(APPEND text "\n")
  endif()
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" text "\n${text}")
  string(SUBSTRING "${text}" 1 -1 text)
  set(${out} ".nf\n${text}.fi\n" PARENT_SCOPE)
endfunction()

# A section heading (.SH or .SS) in roff's quotes; the names it gets are plain words.
function(heading out macro title)
  string(REPLACE "-" "\\-" title "${title}")
  set(${out} "${macro} \"${title}\"\n" PARENT_SCOPE)
endfunction()

string(TOUPPER "${NAME}" upper)
string(REPLACE "-" "\\-" name_text "${NAME}")
string(REPLACE "-" "\\-" summary_text "${SUMMARY}")
set(page ".TH \"${upper}\" 1 \"\" \"linex ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\n${name_text} \\- ${summary_text}\n")
help_of(overview --help)
as_roff(block "${overview}")
string(APPEND page ".SH DESCRIPTION\n${block}")

if(COMMANDS)
  string(APPEND page ".SH COMMANDS\n")
  string(REGEX MATCHALL "\n  [a-z][a-z-]* " rows "${overview}")
  foreach(row IN LISTS rows)
    string(STRIP "${row}" command)
    if(command STREQUAL "help")
      continue()
    endif()
    help_of(text ${command} --help)
    as_roff(block "${text}")
    heading(title .SS "${NAME} ${command}")
    string(APPEND page "${title}${block}")
    if(command STREQUAL "campaign")
      string(REGEX MATCHALL "${NAME} campaign [a-z][a-z-]* " usages "${text}")
      list(REMOVE_DUPLICATES usages)
      foreach(usage IN LISTS usages)
        string(REGEX REPLACE "^${NAME} campaign ([a-z-]+) $" "\\1" sub "${usage}")
        help_of(sub_text campaign ${sub} --help)
        as_roff(block "${sub_text}")
        heading(title .SS "${NAME} campaign ${sub}")
        string(APPEND page "${title}${block}")
      endforeach()
    endif()
  endforeach()
endif()

set(see_also "linex(1)")
if(NAME STREQUAL "linex")
  set(see_also "linex\\-util(1)")
endif()
string(APPEND page ".SH \"SEE ALSO\"\n${see_also}; README.md and docs/ in share/doc/linex.\n")

# Beside the page, then renamed over it: a page is never half written.
file(WRITE "${PAGE}.tmp" "${page}")
file(RENAME "${PAGE}.tmp" "${PAGE}")
