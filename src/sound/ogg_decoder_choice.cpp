// ogg_decoder_choice.cpp -- the decoder the music reader is built on, set by QUOLVA_OGG_DECODER.
#include "sound/ogg_decoder.h"

// libvorbisfile where the system has it; stb_vorbis, compiled in, where it does not (browser,
// Windows), which the build says with QUOLVA_OGG_DECODER_STB=1.
std::unique_ptr<COggDecoder> CreateOggDecoder() {
#if QUOLVA_OGG_DECODER_STB
  return CreateStbVorbisDecoder();
#else
  return CreateVorbisFileDecoder();
#endif
}
