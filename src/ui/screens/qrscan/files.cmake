list(APPEND TARVEX_UI_QML
    screens/qrscan/QrScannerScreen.qml
    screens/qrscan/QrApproveConfirmScreen.qml)
list(APPEND TARVEX_UI_SOURCES
    screens/qrscan/QrScanRules.h screens/qrscan/QrScanRules.cpp
    screens/qrscan/QrFrameSource.h screens/qrscan/QrFrameSource.cpp
    screens/qrscan/QrDecoder.h screens/qrscan/QrDecoder.cpp
    screens/qrscan/QrScannerViewModel.h screens/qrscan/QrScannerViewModel.cpp
    screens/qrscan/ScannedCodeHandler.h screens/qrscan/ScannedCodeHandler.cpp
    screens/qrscan/QrApproveRules.h screens/qrscan/QrApproveRules.cpp
    screens/qrscan/QrApproveViewModel.h screens/qrscan/QrApproveViewModel.cpp)
# Camera frames through Qt Multimedia, QR codes read with ZXing.
find_package(ZXing REQUIRED GLOBAL)
target_link_libraries(tarvex_ui PRIVATE ZXing::ZXing Qt6::Multimedia)
target_compile_definitions(tarvex_ui PRIVATE ZX_USE_UTF8)
