// present_probe.c -- preloaded into the real game by the start-up benchmark: notes when the
// first play frame is presented and what idle play costs, then ends the game.
//
// The game presents once per frame: the first frame loads and builds the board, so the second
// present is the first play frame. After a settling second of play, the CPU time of the whole
// process (every thread: the renderer's, the music's) is taken over the following window.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

typedef void (*PresentFn)(void*);

static long g_presents;
static double g_windowStart;
static double g_cpuStart;
static long g_framesAtStart;

static double Seconds(clockid_t clock) {
  struct timespec now;
  clock_gettime(clock, &now);
  return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

static double ProcessCpuSeconds(void) {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec * 1e-6 +
         (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec * 1e-6;
}

static double EnvSeconds(const char* name, double fallback) {
  const char* text = getenv(name);
  return text != NULL ? atof(text) : fallback;
}

static void Report(const char* line) {
  const char* path = getenv("QUOLVA_PROBE_OUT");
  FILE* out = path != NULL ? fopen(path, "a") : NULL;
  if (out == NULL) return;
  fputs(line, out);
  fclose(out);
}

void SDL_RenderPresent(void* renderer) {
  static PresentFn real;
  if (real == NULL) real = (PresentFn)dlsym(RTLD_NEXT, "SDL_RenderPresent");
  real(renderer);
  ++g_presents;
  char line[128];
  if (g_presents == 2) {
    // The launcher wrote the wall clock just before exec.
    const double exec = EnvSeconds("QUOLVA_PROBE_EXEC_TIME", 0.0);
    snprintf(line, sizeof line, "first_play_frame_seconds %.6f\n", Seconds(CLOCK_REALTIME) - exec);
    Report(line);
    g_windowStart = Seconds(CLOCK_MONOTONIC) + EnvSeconds("QUOLVA_PROBE_SETTLE", 1.0);
    g_cpuStart = -1.0;
    return;
  }
  if (g_presents < 2) return;
  const double now = Seconds(CLOCK_MONOTONIC);
  if (g_cpuStart < 0.0) {
    if (now < g_windowStart) return;
    g_cpuStart = ProcessCpuSeconds();
    g_framesAtStart = g_presents;
    g_windowStart = now;
    return;
  }
  const double window = EnvSeconds("QUOLVA_PROBE_WINDOW", 10.0);
  if (now - g_windowStart < window) return;
  const long frames = g_presents - g_framesAtStart;
  snprintf(line, sizeof line, "idle_frames %ld\nidle_seconds %.6f\nidle_cpu_seconds %.6f\n", frames,
           now - g_windowStart, ProcessCpuSeconds() - g_cpuStart);
  Report(line);
  _exit(0);
}
