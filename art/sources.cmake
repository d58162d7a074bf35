# The sources of the art generator, relative to art/; shared by the build in the tree and
# by the host build that the Windows cross builds make of it.
set(ZT_ART_SOURCES canvas.cpp font.cpp images.cpp png_file.cpp main.cpp ztformat.cpp)
