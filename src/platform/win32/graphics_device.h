// win32/graphics_device.h -- the drawing device on Direct3D 9, made for the main window.
#pragma once

#include <windows.h>

#include "platform/graphics_device.h"

// How the device is made, best first: the hardware with its vertex processing, the hardware with
// vertex processing on the CPU, the reference rasteriser.
enum class Direct3DDeviceKind { HardwareVertexProcessing, SoftwareVertexProcessing, Reference };

// Whether the Direct3D 9 object can be made at all (the runtime is there).
bool Direct3DAvailable();

// A windowed device whose 1024 x 768 back buffer is hwnd's client area, or null when Direct3D 9
// or that kind of device cannot be had. The window must outlive the device.
GraphicsDevice* CreateDirect3DDevice(HWND hwnd, Direct3DDeviceKind kind, int width, int height);
