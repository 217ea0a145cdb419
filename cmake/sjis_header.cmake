# Turns a UTF-8 table of "KEY<TAB>text" lines into a C++ header holding each
# text as Shift_JIS (code page 932) bytes, encoded by iconv, so that the
# tests compare the tool's bytes against an encoder that is not the tool.
#   cmake -DINPUT=messages.txt -DOUTPUT=sjis_expected.h -P sjis_header.cmake
execute_process(
  COMMAND iconv -f UTF-8 -t CP932 "${INPUT}"
  OUTPUT_FILE "${OUTPUT}.sjis"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "iconv could not encode ${INPUT} as CP932")
endif()
file(READ "${OUTPUT}.sjis" hex HEX)
string(LENGTH "${hex}" hex_len)
set(body "")
set(line "")
set(i 0)
while(i LESS hex_len)
  string(SUBSTRING "${hex}" ${i} 2 byte)
  math(EXPR i "${i} + 2")
  if(byte STREQUAL "0a")
    string(APPEND body "    {\"${line}\"},\n")
    set(line "")
  elseif(byte STREQUAL "09")
    string(APPEND line "\", \"")
  else()
    string(APPEND line "\\x${byte}")
  endif()
endwhile()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} by iconv -t CP932; do not edit.\n"
  "#include <string>\nstruct sjis_text { std::string key, bytes; };\n"
  "static const sjis_text k_sjis_texts[] = {\n${body}};\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
