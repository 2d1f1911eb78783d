# The tray icon: a StatusNotifierItem with a dbusmenu menu, and the tray glyph compiled in.
# Expects PkgConfig::GTK and PkgConfig::GIO from the including project; defines korvi_tray and,
# outside the default build, korvi_make_tray_icon (redraws shell/resources/ when the art changes).
pkg_check_modules(DBUSMENU REQUIRED IMPORTED_TARGET dbusmenu-glib-0.4)
if(NOT CMAKE_ASM_COMPILER_LOADED)
  enable_language(ASM)
endif()

set(KORVI_TRAY_RESOURCES "${CMAKE_CURRENT_LIST_DIR}/../resources")
cmake_path(NORMAL_PATH KORVI_TRAY_RESOURCES)
set(KORVI_TRAY_PNG "${KORVI_TRAY_RESOURCES}/tray-icon.png")
set(KORVI_TRAY_SVG "${KORVI_TRAY_RESOURCES}/korvi-tray-symbolic.svg")
set(KORVI_APP_ICON_PNG "${KORVI_TRAY_RESOURCES}/app-icon.png")
set(KORVI_TRAY_ICON_ASM "${CMAKE_CURRENT_BINARY_DIR}/korvi_tray_icon.S")

# .incbin keeps the files byte for byte; tray_icon.hpp reads them between the begin/end symbols.
file(CONFIGURE OUTPUT "${KORVI_TRAY_ICON_ASM}" @ONLY CONTENT [[
    .section .rodata.korvi_tray_icon,"a",%progbits
    .balign 16
    .globl korvi_tray_icon_png_begin
    .hidden korvi_tray_icon_png_begin
korvi_tray_icon_png_begin:
    .incbin "@KORVI_TRAY_PNG@"
    .globl korvi_tray_icon_png_end
    .hidden korvi_tray_icon_png_end
korvi_tray_icon_png_end:
    .balign 16
    .globl korvi_tray_icon_svg_begin
    .hidden korvi_tray_icon_svg_begin
korvi_tray_icon_svg_begin:
    .incbin "@KORVI_TRAY_SVG@"
    .globl korvi_tray_icon_svg_end
    .hidden korvi_tray_icon_svg_end
korvi_tray_icon_svg_end:
    .balign 16
    .globl korvi_app_icon_png_begin
    .hidden korvi_app_icon_png_begin
korvi_app_icon_png_begin:
    .incbin "@KORVI_APP_ICON_PNG@"
    .globl korvi_app_icon_png_end
    .hidden korvi_app_icon_png_end
korvi_app_icon_png_end:
    .section .note.GNU-stack,"",%progbits
]])
# The assembler reads the images itself, so tell the build they are inputs.
set_source_files_properties("${KORVI_TRAY_ICON_ASM}" PROPERTIES
  OBJECT_DEPENDS "${KORVI_TRAY_PNG};${KORVI_TRAY_SVG};${KORVI_APP_ICON_PNG}")

add_library(korvi_tray STATIC
  "${CMAKE_CURRENT_LIST_DIR}/tray.cpp"
  "${KORVI_TRAY_ICON_ASM}")
target_include_directories(korvi_tray PUBLIC "${CMAKE_CURRENT_LIST_DIR}")
target_compile_features(korvi_tray PUBLIC cxx_std_20)
target_link_libraries(korvi_tray PUBLIC PkgConfig::GTK PkgConfig::GIO PkgConfig::DBUSMENU)

add_executable(korvi_make_tray_icon EXCLUDE_FROM_ALL "${KORVI_TRAY_RESOURCES}/make_tray_icon.cpp")
target_link_libraries(korvi_make_tray_icon PRIVATE PkgConfig::GTK)
