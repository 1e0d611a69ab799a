# The chrome benchmark draws with the chrome library.
lumora_add_bench(chrome_bench SOURCES ${source} LIBS lumora_chrome)
