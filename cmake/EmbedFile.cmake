# cmake -DIN=FILE -DOUT=FILE.cpp -DNAME=symbol -P EmbedFile.cmake: FILE's bytes as a C++ array, so
# a program carries a text file of the source tree without reading it at run time:
#   namespace VexelEmbedded { extern const unsigned char NAME[]; extern const std::size_t NAME_SIZE; }
file(READ "${IN}" bytes HEX)
string(LENGTH "${bytes}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," array "${bytes}")
file(WRITE "${OUT}.new"
     "// Made by cmake/EmbedFile.cmake from ${IN}; do not edit.\n"
     "#include <cstddef>\n"
     "namespace VexelEmbedded {\n"
     "extern const unsigned char ${NAME}[] = {${array}0};\n"
     "extern const std::size_t ${NAME}_SIZE = ${size};\n"
     "}\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
