// The module's class factory: describes the vendor and the one plug-in
// class the module holds, and creates instances of it for a host.

#ifndef HOLLOWFEN_PLUGIN_PLUGINFACTORY_H_
#define HOLLOWFEN_PLUGIN_PLUGINFACTORY_H_

#include <atomic>

#include "payload/plugin/Vst3Abi.h"

namespace hollowfen {

// Must agree with the CID in Contents/Resources/moduleinfo.json.
inline constexpr vst3::Uid kPassThroughClassId =
    vst3::Uid::fromWords(0x32254E04, 0x9B9C474F, 0x69EB00F3, 0x061B31C5);

class PluginFactory final : public vst3::IPluginFactory2 {
 public:
  vst3::TResult queryInterface(const char* iid, void** obj) override;
  vst3::uint32 addRef() override;
  vst3::uint32 release() override;

  vst3::TResult getFactoryInfo(vst3::PFactoryInfo* info) override;
  vst3::int32 countClasses() override;
  vst3::TResult getClassInfo(vst3::int32 index,
                             vst3::PClassInfo* info) override;
  vst3::TResult createInstance(vst3::FidString cid, vst3::FidString iid,
                               void** obj) override;

  vst3::TResult getClassInfo2(vst3::int32 index,
                              vst3::PClassInfo2* info) override;

 private:
  std::atomic<vst3::uint32> refCount_{0};
};

// The module-wide factory. It lives as long as the module; the count only
// tracks the host's references.
PluginFactory& pluginFactory();

}  // namespace hollowfen

#endif  // HOLLOWFEN_PLUGIN_PLUGINFACTORY_H_
