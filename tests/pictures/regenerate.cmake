# The committed artwork is exactly what its generator makes from its sources.
add_test(NAME pictures_regenerate_identical
  COMMAND sh -c "\"$1\" \"$2/assets/pictures/pictures.txt\" \"$3/pictures_regenerated.bin\" && cmp \"$3/pictures_regenerated.bin\" \"$2/assets/pictures.bin\""
          sh $<TARGET_FILE:tarnis-make-pictures> ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR})
