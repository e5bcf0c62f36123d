# Build-time embedding of files into the executable.
#   zelk_embed_asset_table(TARGET ROOT)   every file under ROOT as the brotli asset table
#   zelk_embed_raw(TARGET SYMBOL FILE)    one file, byte for byte, as
#                                         `extern "C" const unsigned char SYMBOL[]` and SYMBOL_size
include_guard(GLOBAL)

if(NOT TARGET zelk_embed_assets)
  add_executable(zelk_embed_assets ${CMAKE_CURRENT_LIST_DIR}/embed_assets.cpp)
  target_link_libraries(zelk_embed_assets PRIVATE PkgConfig::BROTLI)
endif()

function(zelk_embed_asset_table target root)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${root}/*)
  set(out_cpp ${CMAKE_CURRENT_BINARY_DIR}/${target}_assets.cpp)
  set(out_bin ${CMAKE_CURRENT_BINARY_DIR}/${target}_assets.bin)
  add_custom_command(
    OUTPUT ${out_cpp} ${out_bin}
    COMMAND zelk_embed_assets ${root} ${out_cpp} ${out_bin}
    DEPENDS zelk_embed_assets ${files}
    COMMENT "Embedding the front-end folder"
    VERBATIM)
  set_source_files_properties(${out_cpp} PROPERTIES OBJECT_DEPENDS ${out_bin})
  target_sources(${target} PRIVATE ${out_cpp})
endfunction()

function(zelk_embed_raw target symbol file)
  set(out_cpp ${CMAKE_CURRENT_BINARY_DIR}/${target}_${symbol}.cpp)
  file(WRITE ${out_cpp}.in
    "// Generated: the bytes of ${file}.\n"
    "#include <cstddef>\n"
    "__asm__(\".section .rodata\\n.balign 16\\n.global ${symbol}\\n${symbol}:\\n.incbin \\\"${file}\\\"\\n.global ${symbol}_end\\n${symbol}_end:\\n.byte 0\\n.previous\\n\");\n"
    "extern \"C\" const unsigned char ${symbol}[];\n"
    "extern \"C\" const unsigned char ${symbol}_end[];\n"
    "extern \"C\" const std::size_t ${symbol}_size;\n"
    "const std::size_t ${symbol}_size = static_cast<std::size_t>(${symbol}_end - ${symbol});\n")
  configure_file(${out_cpp}.in ${out_cpp} COPYONLY)
  set_source_files_properties(${out_cpp} PROPERTIES OBJECT_DEPENDS ${file})
  target_sources(${target} PRIVATE ${out_cpp})
endfunction()
