# The Debian package, made by CPack's DEB generator from the install rules of the whole tree
# (`cpack -G DEB` in the build folder, or `cmake --build build --target package`). Any
# install() rule anywhere lands in the package; files under /etc become conffiles.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orbo-visualizer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Orbo Visualizer developers")
set(CPACK_PACKAGE_CONTACT "${ORBO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "music visualizer for the Linux desktop")
set(CPACK_PACKAGE_DESCRIPTION
  "Orbo Visualizer listens to one audio input, best of all the monitor of your
speakers or its own Orbo Stereo loopback device, and draws a moving picture
of the music: a spectrum analyzer, an EQ graph, mirrored bars, a waveform, a
glowing ribbon or 3D tube, or rainbow contour lobes. It can run as a screen
saver, pass the sound on to a second output with a picture delay, and learn
short motion clips from the music to replay when all is quiet.
.
The package holds the application (OrboDisplay), orbo-tool, the loopback
device's host orbo-loopback with its plug-in and systemd user unit.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries come from the binaries (dpkg-shlibdeps); Qt's platform plug-ins (xcb for the
# window, offscreen for orbo-tool) are loaded at run time, so shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pipewire-pulse | pulseaudio, fonts-dejavu-core | fonts-freefont-ttf")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Install with DESTDIR under the package's own prefix, so that relative destinations go to
# /usr and absolute ones (/etc/pam.d) to /etc, and install-time paths name /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack/CheckTree.cmake)
include(CPack)
