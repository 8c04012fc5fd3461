tarnis_embed(tarnis_core ${CMAKE_SOURCE_DIR}/assets/pictures.bin embedded_pictures)
