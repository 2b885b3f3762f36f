# One line per benchmark: vonmar_add_bench(<name> SOURCES <files> LIBS <libraries>)
