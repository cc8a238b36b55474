# Every outside library the project links, found once so that each area's target can
# simply name the imported targets below.
find_package(Threads REQUIRED)
find_package(TBB REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs features2d calib3d photo video xphoto ximgproc)
find_package(Boost REQUIRED COMPONENTS filesystem system chrono timer locale)
find_package(nlohmann_json REQUIRED)
find_package(pugixml REQUIRED)
find_package(Freetype REQUIRED)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(TIFF REQUIRED)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
pkg_check_modules(MAGICKPP REQUIRED IMPORTED_TARGET Magick++)
pkg_check_modules(LIBRAW REQUIRED IMPORTED_TARGET libraw_r)
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
pkg_check_modules(LIBEXIF REQUIRED IMPORTED_TARGET libexif)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
# The history's picture streams are zlib data written by libdeflate (zlib reads them).
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
# Key codes to characters through a keyboard layout, without a display.
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
# The screens' colour profiles on the X root window (optional: without it every screen is sRGB).
pkg_check_modules(XCB IMPORTED_TARGET GLOBAL xcb)
# HEIF pictures are decoded (and, by the tests, encoded) through libheif itself.
pkg_check_modules(LIBHEIF REQUIRED IMPORTED_TARGET libheif)
# HDR results are written with OpenEXR itself: ImageMagick 6 Q16 would clip them at 1.
find_package(OpenEXR CONFIG REQUIRED)
# The GL renderer opens libglvnd's libOpenGL at run time and needs only its headers here; the
# tests and the benchmark make headless contexts through EGL.
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
# OpenCL through the ICD loader; the kernels keep to OpenCL 1.2.
find_package(OpenCL REQUIRED)
if(VX_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(VX_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
# The application's user interface: Qt 6 Widgets (and QtTest for its tests). Moc runs only on
# the targets that ask for it through vx_use_qt, not on the library's.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test OpenGLWidgets PrintSupport)
# The onboarding tour's page and its channel back to the application.
find_package(Qt6 REQUIRED COMPONENTS WebEngineWidgets WebChannel)
function(vx_use_qt target)
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_link_libraries(${target} PUBLIC Qt6::Widgets)
endfunction()
