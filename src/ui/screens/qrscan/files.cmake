list(APPEND TARVEX_UI_QML
    screens/qrscan/QrScannerScreen.qml
    screens/qrscan/QrApproveConfirmScreen.qml)
list(APPEND TARVEX_UI_SOURCES
    screens/qrscan/QrScanLog.h screens/qrscan/QrScanLog.cpp
    screens/qrscan/QrScanRules.h screens/qrscan/QrScanRules.cpp
    screens/qrscan/QrFrameSource.h screens/qrscan/QrFrameSource.cpp screens/qrscan/CameraDevice.h
    screens/qrscan/QrDecoder.h screens/qrscan/QrDecoder.cpp
    screens/qrscan/QrScannerViewModel.h screens/qrscan/QrScannerViewModel.cpp
    screens/qrscan/ScannedCodeHandler.h screens/qrscan/ScannedCodeHandler.cpp
    screens/qrscan/QrApproveRules.h screens/qrscan/QrApproveRules.cpp
    screens/qrscan/QrApproveViewModel.h screens/qrscan/QrApproveViewModel.cpp)
# QR codes read with ZXing.
find_package(ZXing REQUIRED GLOBAL)
target_link_libraries(tarvex_ui PRIVATE ZXing::ZXing)
target_compile_definitions(tarvex_ui PRIVATE ZX_USE_UTF8)

# Camera frames through Qt Multimedia, in a module of their own that the
# client loads from its folder when a scanner first opens a camera: a start
# loads none of the multimedia, sound and codec libraries. It lies beside the
# programs that can open the scanner: the client's and the tests' folders.
# Where Qt Multimedia is missing (the Windows toolchain has none) the module
# is not built and the scanner reports the camera as failed.
if(TARGET Qt6::Multimedia)
  add_library(tarvex_camera MODULE screens/qrscan/CameraModule.cpp screens/qrscan/CameraDevice.h)
  target_include_directories(tarvex_camera PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tarvex_camera PRIVATE Qt6::Gui Qt6::Qml Qt6::Quick Qt6::Multimedia)
  set_target_properties(tarvex_camera PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  if(TARVEX_BUILD_TESTS)
    add_custom_command(TARGET tarvex_camera POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tests
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:tarvex_camera> ${CMAKE_BINARY_DIR}/tests/)
  endif()
  add_dependencies(tarvex_ui tarvex_camera)
endif()
