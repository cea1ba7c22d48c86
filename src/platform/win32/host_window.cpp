// win32/host_window.cpp -- the main window on Win32: its class, a fixed 1024 x 768 client area,
// no pointer over it, and the window procedure that turns its messages into the loop's events.
#include "platform/win32/host_window.h"

#include "platform/win32/host.h"
#include "platform/win32/host_events_queue.h"

namespace {

// The class name the game's window has always been registered under.
constexpr const wchar_t kWindowClassName[] = L"Y$8i1%hijb4DASjbn5h8n9()YB()Shkl";
// A caption with the system menu and a minimise button: no sizing border, no maximise.
constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

HostWindow g_win32MainWindow = {nullptr};
bool g_minimised = false;

LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      // Frames stop while minimised; a restore resets the device and lets them run again. The
      // sizes made while the window is being set up change neither.
      if (wParam == SIZE_MINIMIZED || wParam == SIZE_MAXHIDE) {
        if (!g_minimised) QueueWindowEvent(HostEventKind::Minimised);
        g_minimised = true;
      } else if (g_minimised) {
        g_minimised = false;
        QueueWindowEvent(HostEventKind::Restored);
      }
      return 0;
    case WM_SETCURSOR:
      // No pointer over the window at all, caption included.
      SetCursor(nullptr);
      return TRUE;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) QueueWindowEvent(HostEventKind::EscapeKey);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace

HostWindow* OpenWin32MainWindow(HINSTANCE instance, int showCommand, const wchar_t* title,
                                int width, int height) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WndProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  windowClass.lpszClassName = kWindowClassName;
  if (RegisterClassExW(&windowClass) == 0) return nullptr;

  // Hidden until its size is final, so the player never sees it change.
  HWND hwnd = CreateWindowExW(0, kWindowClassName, title, kWindowStyle, 0, 0, CW_USEDEFAULT,
                              CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (hwnd == nullptr) return nullptr;
  // The frame's size comes from the desktop's theme: measure it, then add the client area.
  RECT window = {};
  RECT client = {};
  GetWindowRect(hwnd, &window);
  GetClientRect(hwnd, &client);
  const int frameWidth = (window.right - window.left) - (client.right - client.left);
  const int frameHeight = (window.bottom - window.top) - (client.bottom - client.top);
  SetWindowPos(hwnd, nullptr, 0, 0, frameWidth + width, frameHeight + height,
               SWP_NOMOVE | SWP_NOZORDER);
  g_win32MainWindow.hwnd = hwnd;
  g_hWnd = &g_win32MainWindow;
  ShowWindow(hwnd, showCommand);
  ValidateRect(hwnd, nullptr);
  UpdateWindow(hwnd);
  // A newly shown window takes the keyboard, as players expect; without a window manager (a
  // bare X server under Wine) nobody else would hand it over.
  SetForegroundWindow(hwnd);
  SetFocus(hwnd);
  return g_hWnd;
}

void CloseWin32MainWindow() {
  if (g_win32MainWindow.hwnd == nullptr) return;
  if (IsWindow(g_win32MainWindow.hwnd)) DestroyWindow(g_win32MainWindow.hwnd);
  g_win32MainWindow.hwnd = nullptr;
}
