// The module's exported entry points, the only symbols a host looks up.

#include "payload/plugin/PluginFactory.h"
#include "payload/plugin/Vst3Abi.h"

#define HOLLOWFEN_EXPORT extern "C" __attribute__((visibility("default")))

// The module holds no global resources, so entry and exit have no work.
HOLLOWFEN_EXPORT bool ModuleEntry(void*) { return true; }

HOLLOWFEN_EXPORT bool ModuleExit() { return true; }

// Each call hands the host a reference of its own to release.
HOLLOWFEN_EXPORT vst3::IPluginFactory* GetPluginFactory() {
  hollowfen::PluginFactory& factory = hollowfen::pluginFactory();
  factory.addRef();
  return &factory;
}
