// test_device_headless.cpp -- render_tests draw on the headless device: no SDL, no display.
#include "platform/graphics_setup.h"
#include "test_device.h"

namespace test_device {

std::string Name() { return "headless device"; }

GraphicsDevice* Create() { return CreateHeadlessGraphicsDevice(1024, 768); }

void SetBatching(GraphicsDevice*, bool) {}

}  // namespace test_device
