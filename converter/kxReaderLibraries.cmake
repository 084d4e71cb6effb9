# The readers' libraries: the protocol and what all readers share, then one
# library per input format, named in KX_FORMAT_LIBRARIES. The converter
# (CMakeLists.txt here) and the fuzz targets (tests/fuzz/formatsproject)
# build them from this one list, each with its own kx_add_library and
# kxcore; KX_CONVERTER_DIR is this folder. A new format adds its library
# here and to KX_FORMAT_LIBRARIES.
#   kxconverterprotocol  the converter's command lines, output lines, exit codes,
#                        temporary names and the warning texts the program shortens;
#                        linked by the program and its queue too
#                        (core: the compression codes mean one thing on both sides)
#   kxconvsource       the reader-writer seam: image sources and descriptions, and what
#                      all readers share: the decoders of compressed blocks (zlib, zstd,
#                      TIFF LZW), the hardened XML entry (expat), the length unit and
#                      metadata number parsers
#   kxconvtiff         reading the TIFF family (tags, planes, file series)
#   kxconvlif          reading Leica LIF files
#   kxconvnd2          reading Nikon ND2 (version 3)
#   kxconvczi          reading Zeiss CZI (segments, subblock directory, metadata XML, zstd)
#   kxconvlsm          reading Zeiss LSM (a TIFF with its own record)
#   kxconvoib          reading Olympus OIB (OLE2 compound files) and OIF
#   kxconvmrc          reading MRC volumes, and the header DV inherits
#   kxconvdv           reading DeltaVision DV files
#   kxconvics          reading ICS / IDS images

kx_add_library(kxconverterprotocol FOLDERS ${KX_CONVERTER_DIR}/protocol PUBLIC kxcore)

kx_add_library(kxconvsource FOLDERS ${KX_CONVERTER_DIR}/source PRIVATE EXPAT::EXPAT
  PkgConfig::LIBDEFLATE PkgConfig::LIBZSTD kxcore)

kx_add_library(kxconvtiff
  FOLDERS ${KX_CONVERTER_DIR}/tiff
  PUBLIC kxconvsource TIFF::TIFF
  PRIVATE kxconverterprotocol)

kx_add_library(kxconvczi
  FOLDERS ${KX_CONVERTER_DIR}/czi
  PUBLIC kxconvsource
  PRIVATE kxconverterprotocol)

kx_add_library(kxconvlif
  FOLDERS ${KX_CONVERTER_DIR}/lif
  PUBLIC kxconvsource
  PRIVATE kxconverterprotocol)

kx_add_library(kxconvnd2
  FOLDERS ${KX_CONVERTER_DIR}/nd2
  PUBLIC kxconvsource)

kx_add_library(kxconvlsm
  FOLDERS ${KX_CONVERTER_DIR}/lsm
  PUBLIC kxconvsource kxconvtiff
  PRIVATE TIFF::TIFF kxconverterprotocol)

kx_add_library(kxconvoib
  FOLDERS ${KX_CONVERTER_DIR}/oib
  PUBLIC kxconvsource kxconvtiff)

kx_add_library(kxconvmrc
  FOLDERS ${KX_CONVERTER_DIR}/mrc
  PUBLIC kxconvsource)

kx_add_library(kxconvdv
  FOLDERS ${KX_CONVERTER_DIR}/dv
  PUBLIC kxconvsource
  PRIVATE kxconvmrc)

kx_add_library(kxconvics
  FOLDERS ${KX_CONVERTER_DIR}/ics
  PUBLIC kxconvsource ZLIB::ZLIB)

set(KX_FORMAT_LIBRARIES kxconvtiff kxconvczi kxconvlif kxconvlsm kxconvnd2 kxconvoib kxconvmrc kxconvdv
  kxconvics)
