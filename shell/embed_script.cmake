# Wraps a JavaScript file into a C++ raw string constant.
#   cmake -DIN=<file.js> -DOUT=<file.inc> -DNAME=<identifier> -P embed_script.cmake
file(READ ${IN} content)
file(WRITE ${OUT}.tmp "// Generated from ${IN}. Do not edit.\ninline constexpr const char ${NAME}[] = R\"KORVANE_JS(${content})KORVANE_JS\";\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
