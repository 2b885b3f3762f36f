# One line per fuzz target: vonmar_add_fuzz(<name> LIBS <libraries>)
