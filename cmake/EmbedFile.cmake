# Turns a file into a C++ source that defines its bytes as an array with a
# terminating NUL, and their number without that NUL:
#   extern const unsigned char NAME[];  extern const size_t NAME_size;
# Run as a build step:
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=name -P EmbedText.cmake
# The bytes are written as numbers, so the file may hold anything.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line)  # CMake's expressions have no {16}
string(REGEX REPLACE "(${line})" "\\1\n" hex "${hex}")
file(RELATIVE_PATH source "${CMAKE_CURRENT_LIST_DIR}/.." "${INPUT}")
file(WRITE "${OUTPUT}"
  "// Made at build time from ${source}; edit that file, not this one.\n"
  "#include <cstddef>\n\n"
  "extern const unsigned char ${NAME}[];\n"
  "extern const size_t ${NAME}_size;\n"
  "const unsigned char ${NAME}[] = {\n${hex}0};\n"
  "const size_t ${NAME}_size = ${size};\n")
