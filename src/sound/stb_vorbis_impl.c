/* stb_vorbis_impl.c -- stb_vorbis's decoder, compiled in a C file of its own: its one-letter
   macros (L, C, R, ...) would clash with windows.h and with our code anywhere else. */
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include QUOLVA_STB_VORBIS_SOURCE
