// music.cpp -- the background music: stream buffer entry 0 on the Ogg reader, restarted at its end.
#include <memory>

#include "platform/host_message_box.h"
#include "sound/ogg_file_reader.h"
#include "sound/sound_setup.h"
#include "sound/stream_buffer.h"

bool CreateMusic() {
  auto reader = std::make_shared<COggFileReader>();
  if (!reader->Open()) {
    ShowMessageBox("OGGファイルの参照に失敗", "");
    return false;
  }
  if (!g_streamBuffer[0].Create(g_directSound, std::move(reader))) {
    ShowMessageBox("SoundBufferの生成に失敗", "");
    return false;
  }
  return true;
}

void KeepMusicPlaying() {
  // Where no worker thread refills the music, the frame does before it looks at the music.
  ServeStreamBuffersFromFrame();
  if (!g_streamBuffer[0].IsPlaying()) {
    g_streamBuffer[0].Play();
  }
}
