// The plug-in object: a stereo effect that copies its input to its output.
// Processor and edit controller live in one object so a host can use it as
// a single-component plug-in without a separate controller class.

#ifndef HOLLOWFEN_PLUGIN_PASSTHROUGHPLUGIN_H_
#define HOLLOWFEN_PLUGIN_PASSTHROUGHPLUGIN_H_

#include <atomic>

#include "payload/plugin/Vst3Abi.h"

namespace hollowfen {

// Each interface base brings its own vtable pointer, and queryInterface hands out the one matching
// the requested ID. IComponent and IEditController each inherit their own IPluginBase and
// FUnknown, so a single override such as initialize fills the matching slot in every vtable that
// declares it.
class PassThroughPlugin final : public vst3::IComponent,
                                public vst3::IAudioProcessor,
                                public vst3::IEditController {
 public:
  // A new object starts with one reference, owned by whoever created it.
  PassThroughPlugin() = default;
  // Copies are refused because they would duplicate a reference count that decides when to delete.
  PassThroughPlugin(const PassThroughPlugin&) = delete;
  PassThroughPlugin& operator=(const PassThroughPlugin&) = delete;

  // FUnknown, shared by all three bases.
  vst3::TResult queryInterface(const char* iid, void** obj) override;
  vst3::uint32 addRef() override;
  // Deletes the object when the count it returns is zero, so the pointer must not be used after
  // the final call.
  vst3::uint32 release() override;

  // IPluginBase, shared by IComponent and IEditController.
  vst3::TResult initialize(vst3::FUnknown* context) override;
  vst3::TResult terminate() override;

  // IComponent. setState/getState also stand for IEditController's.
  vst3::TResult getControllerClassId(char* classId) override;
  vst3::TResult setIoMode(vst3::IoMode mode) override;
  vst3::int32 getBusCount(vst3::MediaType type,
                          vst3::BusDirection dir) override;
  vst3::TResult getBusInfo(vst3::MediaType type, vst3::BusDirection dir,
                           vst3::int32 index, vst3::BusInfo& bus) override;
  vst3::TResult getRoutingInfo(vst3::RoutingInfo& inInfo,
                               vst3::RoutingInfo& outInfo) override;
  vst3::TResult activateBus(vst3::MediaType type, vst3::BusDirection dir,
                            vst3::int32 index, vst3::TBool state) override;
  vst3::TResult setActive(vst3::TBool state) override;
  // One definition overrides both IComponent's and IEditController's setState, since the
  // signatures are identical; getState works the same way.
  vst3::TResult setState(vst3::IBStream* state) override;
  vst3::TResult getState(vst3::IBStream* state) override;

  // IAudioProcessor.
  vst3::TResult setBusArrangements(vst3::SpeakerArrangement* inputs,
                                   vst3::int32 numIns,
                                   vst3::SpeakerArrangement* outputs,
                                   vst3::int32 numOuts) override;
  vst3::TResult getBusArrangement(vst3::BusDirection dir, vst3::int32 index,
                                  vst3::SpeakerArrangement& arr) override;
  vst3::TResult canProcessSampleSize(vst3::int32 symbolicSampleSize) override;
  vst3::uint32 getLatencySamples() override;
  vst3::TResult setupProcessing(vst3::ProcessSetup& setup) override;
  vst3::TResult setProcessing(vst3::TBool state) override;
  // Returns kResultOk without touching buffers when the block carries no audio, and
  // kInvalidArgument for 64-bit samples.
  vst3::TResult process(vst3::ProcessData& data) override;
  vst3::uint32 getTailSamples() override;

  // IEditController.
  vst3::TResult setComponentState(vst3::IBStream* state) override;
  vst3::int32 getParameterCount() override;
  vst3::TResult getParameterInfo(vst3::int32 paramIndex,
                                 vst3::ParameterInfo& info) override;
  vst3::TResult getParamStringByValue(vst3::ParamId id,
                                      vst3::ParamValue valueNormalized,
                                      char16_t* string) override;
  vst3::TResult getParamValueByString(
      vst3::ParamId id, char16_t* string,
      vst3::ParamValue& valueNormalized) override;
  vst3::ParamValue normalizedParamToPlain(
      vst3::ParamId id, vst3::ParamValue valueNormalized) override;
  vst3::ParamValue plainParamToNormalized(vst3::ParamId id,
                                          vst3::ParamValue plainValue) override;
  vst3::ParamValue getParamNormalized(vst3::ParamId id) override;
  vst3::TResult setParamNormalized(vst3::ParamId id,
                                   vst3::ParamValue value) override;
  vst3::TResult setComponentHandler(vst3::IComponentHandler* handler) override;
  vst3::IPlugView* createView(vst3::FidString name) override;

 private:
  // Private, so only release can destroy the object; neither a stack instance nor an outside
  // delete compiles.
  ~PassThroughPlugin() = default;

  // Starts at 1 for the creation reference; createInstance drops it after queryInterface has added
  // the caller's reference.
  std::atomic<vst3::uint32> refCount_{1};
  // Index 0 is the input bus, 1 the output; both start on, in line with kDefaultActive.
  bool busActive_[2] = {true, true};  // Indexed by BusDirection.
};

}  // namespace hollowfen

#endif  // HOLLOWFEN_PLUGIN_PASSTHROUGHPLUGIN_H_
