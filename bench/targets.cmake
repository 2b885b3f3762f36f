# One line per benchmark: vonmar_add_bench(<name> SOURCES <files> LIBS <libraries>)
if(TARGET vonmar_etf)
  vonmar_add_bench(bench_etf_pass SOURCES bench_etf_pass.cc LIBS vonmar_etf)
endif()
