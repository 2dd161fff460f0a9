# The viewer's built-in manual: docview/manual.txt is turned into the image
# table by make_docimage at build time; the build fails unless the result is
# exactly 138 rows of 80 cells.
add_executable(make_docimage ${CMAKE_SOURCE_DIR}/docview/gen/make_docimage.cpp ${CMAKE_SOURCE_DIR}/console/cp437.cpp)
target_include_directories(make_docimage PRIVATE ${CMAKE_SOURCE_DIR})
set(VELK_DOC_SOURCE ${CMAKE_SOURCE_DIR}/docview/manual.txt)
set(VELK_DOC_TABLE ${CMAKE_BINARY_DIR}/generated/doc_image.cpp)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
add_custom_command(
  OUTPUT ${VELK_DOC_TABLE}
  COMMAND make_docimage ${VELK_DOC_SOURCE} ${VELK_DOC_TABLE}
  DEPENDS make_docimage ${VELK_DOC_SOURCE}
  COMMENT "Building the manual image from docview/manual.txt"
  VERBATIM)
target_sources(velk_docview PRIVATE ${VELK_DOC_TABLE})
