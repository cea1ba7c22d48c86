// effects_setup.cpp -- the effect mixer's set-up and shutdown, and loading effects into slots.
#include "platform/audio_output.h"
#include "platform/host_files.h"
#include "platform/host_message_box.h"
#include "sound/effect_slots.h"
#include "sound/sound_setup.h"

// Builds the effect performance and loader on top of g_pAudioOutput, fills the slot table that
// PlayEffect reads, and takes it all down again. InitDirectMusic must succeed before LoadSegment
// can fill a slot, and UnloadSegments belongs before ReleaseDirectMusic, because a slot's effect
// is unloaded through the performance that the latter deletes. Failures are shown in a message
// box; set-up and loading also return false.
EffectAudioPath* g_pDefaultAudioPath = nullptr;
EffectAudioPath* g_pAudioPath1 = nullptr;
EffectAudioPath* g_pAudioPath2 = nullptr;
EffectLoader* g_pLoader = nullptr;

namespace {

constexpr const char* kErrorCaption = "ERROR";
constexpr std::size_t kDirectoryChars = 260;

void ShowError(const char* text) { ShowMessageBox(text, kErrorCaption); }

// Lets the performance go of a slot's effect and deletes it.
void ReleaseSlot(std::int32_t slot) {
  if (g_pPerformance != nullptr && !g_pPerformance->Unload(*g_pSegment[slot])) {
    ShowError("セグメントの音色データのアンロードに失敗");
  }
  delete g_pSegment[slot];
  g_pSegment[slot] = nullptr;
}

}  // namespace

bool EffectLoader::SetSearchDirectory(const char* directory) {
  if (directory == nullptr || directory[0] == '\0') {
    return false;
  }
  // Keeps its own copy, since InitDirectMusic passes a local buffer.
  m_directory = directory;
  return true;
}

std::unique_ptr<EffectSegment> EffectLoader::LoadSegment(const char* fileName) {
  if (g_pAudioOutput == nullptr || fileName == nullptr || fileName[0] == '\0') {
    return nullptr;
  }
  // An absolute name bypasses the search directory: with "/game" set, "a.mid" becomes
  // "/game/a.mid", while "/x/a.mid" stays as it is.
  if (fileName[0] == '/' || m_directory.empty()) {
    return g_pAudioOutput->LoadEffect(fileName);
  }
  const std::string path = m_directory + "/" + fileName;
  return g_pAudioOutput->LoadEffect(path.c_str());
}

bool InitDirectMusic() {
  if (g_pAudioOutput == nullptr) {
    ShowError("DirectMusicPerformance8オブジェクトの作成に失敗");
    return false;
  }
  // Ownership moves to the global, which ReleaseDirectMusic deletes.
  g_pPerformance = g_pAudioOutput->CreatePerformance().release();
  if (g_pPerformance == nullptr) {
    ShowError("DirectMusicPerformance8の初期化に失敗");
    return false;
  }
  g_pDefaultAudioPath = new EffectAudioPath;
  g_pAudioPath1 = new EffectAudioPath;
  g_pAudioPath2 = new EffectAudioPath;
  if (!g_pPerformance->SetMasterVolume(0)) {
    ShowError("マスター・ボリュームの取得に失敗");
    return false;
  }
  g_pLoader = new EffectLoader;
  char directory[kDirectoryChars];
  if (!ReadCurrentDirectory(directory, sizeof directory)) {
    ShowError("CurrentDirectoryの取得に失敗");
    return false;
  }
  if (!g_pLoader->SetSearchDirectory(directory)) {
    ShowError("ローダーの検索パス設定に失敗");
    return false;
  }
  return true;
}

bool LoadSegment(std::int32_t slot, const char* fileName) {
  if (g_pLoader == nullptr || slot < 0 || slot >= kEffectSlotCount) {
    return false;
  }
  // Every initialisation loads the effects again: the one held before goes first.
  if (g_pSegment[slot] != nullptr) {
    ReleaseSlot(slot);
  }
  // On failure the slot stays null, so PlayEffect is silent for it; the earlier effect is already
  // gone.
  g_pSegment[slot] = g_pLoader->LoadSegment(fileName).release();
  if (g_pSegment[slot] == nullptr) {
    ShowError("MIDIファイルのロードに失敗");
    return false;
  }
  if (g_pPerformance == nullptr || !g_pPerformance->Download(*g_pSegment[slot])) {
    ShowError("セグメントのバンドダウンロードに失敗");
    return false;
  }
  return true;
}

bool UnloadSegments() {
  // Stops playback before the segments it may be using are deleted.
  if (g_pPerformance != nullptr && !g_pPerformance->StopAll()) {
    ShowError("演奏全停止に失敗");
  }
  for (std::int32_t slot = 0; slot < kEffectSlotCount; ++slot) {
    if (g_pSegment[slot] != nullptr) {
      ReleaseSlot(slot);
    }
  }
  return true;
}

bool ReleaseDirectMusic() {
  // Deleting null does nothing, so this also works after a set-up that stopped halfway, or when
  // called twice.
  delete g_pLoader;
  g_pLoader = nullptr;
  delete g_pDefaultAudioPath;
  g_pDefaultAudioPath = nullptr;
  delete g_pAudioPath1;
  g_pAudioPath1 = nullptr;
  delete g_pAudioPath2;
  g_pAudioPath2 = nullptr;
  if (g_pPerformance != nullptr) {
    if (!g_pPerformance->CloseDown()) {
      ShowError("IDirectMusicPerformance8::CloseDownに失敗");
    }
    delete g_pPerformance;
    g_pPerformance = nullptr;
  }
  return true;
}
