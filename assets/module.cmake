# The show's XM module (written by tools/compose), linked into the core.
tarnis_embed(tarnis_core ${CMAKE_SOURCE_DIR}/assets/module.xm embedded_module)
