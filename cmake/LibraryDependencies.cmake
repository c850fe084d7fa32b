# What the libraries themselves link, each a Debian package found through
# pkg-config as PkgConfig::<NAME>. Installed with the package configuration,
# so an application finds the same targets; the same modules are what
# mapcore.pc requires.
set(MAPCORE_PKGCONFIG_MODULES
    ZLIB=zlib MINIZIP=minizip TINYXML=tinyxml PROTOBUF=protobuf PNG=libpng JPEG=libjpeg OGG=ogg
    SPEEX=speex VORBISFILE=vorbisfile OPENAL=openal GLES1=glesv1_cm EGL=egl CURL=libcurl)
foreach(entry ${MAPCORE_PKGCONFIG_MODULES})
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 module)
  pkg_check_modules(${name} REQUIRED IMPORTED_TARGET ${module})
endforeach()
