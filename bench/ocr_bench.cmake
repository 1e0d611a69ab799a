# The text-recognition benchmark reads painted Safari screens.
lumora_add_bench(ocr_bench SOURCES ${source} LIBS lumora_capture_verification lumora_fake_safari)
add_dependencies(ocr_bench lumora_resources)
