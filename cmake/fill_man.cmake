# Fills @VERSION@ in a man page source: cmake -DIN= -DOUT= -DVERSION= -P fill_man.cmake
configure_file(${IN} ${OUT} @ONLY)
