/*
 * Implements a stereo copy effect behind three VST3 interfaces held by one object. The host learns
 * the buses through getBusCount and getBusInfo, may switch each main bus with activateBus, and
 * then calls process with blocks of 32-bit samples. process reads the flags that activateBus
 * stored in busActive_: it copies each input channel to its output, zero-fills channels without
 * input and builds the output silence mask. release deletes the object when the count reaches
 * zero. The controller half reports no parameters and no view.
 */
#include "payload/plugin/PassThroughPlugin.h"

#include <algorithm>
#include <cstring>

namespace hollowfen {

namespace {

// Stereo width, used both for the reported channel count and as the bound in getRoutingInfo.
constexpr vst3::int32 kChannels = 2;

// True only for index 0 of an audio input or output, so each direction has exactly one bus, and
// dir is known to be 0 or 1 before it indexes busActive_.
bool isMainAudioBus(vst3::MediaType type, vst3::BusDirection dir,
                    vst3::int32 index) {
  return type == vst3::kAudio &&
         (dir == vst3::kInput || dir == vst3::kOutput) && index == 0;
}

// Widens each ASCII byte to one char16_t and stops at capacity - 1, so the terminator always fits;
// "Stereo In" fills 9 units plus the terminator.
void copyName(const char* ascii, char16_t* out, int capacity) {
  int i = 0;
  for (; ascii[i] != '\0' && i < capacity - 1; ++i) out[i] = ascii[i];
  out[i] = u'\0';
}

}  // namespace

// FUnknown and IPluginBase are reachable through more than one base, so those IDs resolve to the
// IComponent subobject, which gives one unambiguous pointer.
vst3::TResult PassThroughPlugin::queryInterface(const char* iid, void** obj) {
  if (obj == nullptr) return vst3::kInvalidArgument;
  // The casts pick the base subobject whose vtable the caller expects.
  if (vst3::kFUnknownIid.matches(iid) || vst3::kIPluginBaseIid.matches(iid) ||
      vst3::kIComponentIid.matches(iid)) {
    *obj = static_cast<vst3::IComponent*>(this);
  } else if (vst3::kIAudioProcessorIid.matches(iid)) {
    *obj = static_cast<vst3::IAudioProcessor*>(this);
  } else if (vst3::kIEditControllerIid.matches(iid)) {
    *obj = static_cast<vst3::IEditController*>(this);
  } else {
    *obj = nullptr;
    return vst3::kNoInterface;
  }
  // The reference is added only on success, so each kResultOk hands the caller exactly one
  // reference to release.
  addRef();
  return vst3::kResultOk;
}

vst3::uint32 PassThroughPlugin::addRef() { return ++refCount_; }

vst3::uint32 PassThroughPlugin::release() {
  // The value returned by the decrement is used, so two threads releasing at once cannot both see
  // zero.
  vst3::uint32 left = --refCount_;
  if (left == 0) delete this;
  return left;
}

vst3::TResult PassThroughPlugin::initialize(vst3::FUnknown*) {
  return vst3::kResultOk;
}

vst3::TResult PassThroughPlugin::terminate() { return vst3::kResultOk; }

// Not implementing this is how a single-component plug-in tells the host to
// query the component itself for IEditController.
vst3::TResult PassThroughPlugin::getControllerClassId(char*) {
  return vst3::kNotImplemented;
}

vst3::TResult PassThroughPlugin::setIoMode(vst3::IoMode) {
  return vst3::kNotImplemented;
}

vst3::int32 PassThroughPlugin::getBusCount(vst3::MediaType type,
                                           vst3::BusDirection dir) {
  // Index 0 is passed, so every audio direction reports one bus and any event direction reports
  // none.
  return isMainAudioBus(type, dir, 0) ? 1 : 0;
}

vst3::TResult PassThroughPlugin::getBusInfo(vst3::MediaType type,
                                            vst3::BusDirection dir,
                                            vst3::int32 index,
                                            vst3::BusInfo& bus) {
  if (!isMainAudioBus(type, dir, index)) return vst3::kInvalidArgument;
  bus.mediaType = type;
  bus.direction = dir;
  bus.channelCount = kChannels;
  // 128 is the String128 length of bus.name.
  copyName(dir == vst3::kInput ? "Stereo In" : "Stereo Out", bus.name, 128);
  bus.busType = vst3::kMain;
  // Matches busActive_ starting true, so the host's default and the object's state agree.
  bus.flags = vst3::BusInfo::kDefaultActive;
  return vst3::kResultOk;
}

vst3::TResult PassThroughPlugin::getRoutingInfo(vst3::RoutingInfo& inInfo,
                                                vst3::RoutingInfo& outInfo) {
  // Channels -1, 0 and 1 of audio bus 0 pass; anything else is refused with kResultFalse.
  if (inInfo.mediaType != vst3::kAudio || inInfo.busIndex != 0 ||
      inInfo.channel < -1 || inInfo.channel >= kChannels) {
    return vst3::kResultFalse;
  }
  outInfo = inInfo;  // Each input channel lands on the same output channel.
  return vst3::kResultOk;
}

vst3::TResult PassThroughPlugin::activateBus(vst3::MediaType type,
                                             vst3::BusDirection dir,
                                             vst3::int32 index,
                                             vst3::TBool state) {
  if (!isMainAudioBus(type, dir, index)) return vst3::kInvalidArgument;
  // Any nonzero TBool counts as on; process reads these flags on every block.
  busActive_[dir] = state != 0;
  return vst3::kResultOk;
}

// Copying needs no buffers or history, so there is nothing to allocate on
// activation or to reset when processing starts and stops.
vst3::TResult PassThroughPlugin::setActive(vst3::TBool) {
  return vst3::kResultOk;
}

// The object keeps no state, so there is nothing to save or restore.
vst3::TResult PassThroughPlugin::setState(vst3::IBStream*) {
  return vst3::kResultOk;
}

vst3::TResult PassThroughPlugin::getState(vst3::IBStream*) {
  return vst3::kResultOk;
}

vst3::TResult PassThroughPlugin::setBusArrangements(
    vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
    vst3::SpeakerArrangement* outputs, vst3::int32 numOuts) {
  // Only one stereo bus each way is accepted; kResultTrue has the same value as kResultOk.
  if (numIns != 1 || numOuts != 1 || inputs == nullptr || outputs == nullptr)
    return vst3::kResultFalse;
  if (inputs[0] != vst3::kStereo || outputs[0] != vst3::kStereo)
    return vst3::kResultFalse;
  return vst3::kResultTrue;
}

vst3::TResult PassThroughPlugin::getBusArrangement(
    vst3::BusDirection dir, vst3::int32 index, vst3::SpeakerArrangement& arr) {
  // Arrangements only exist for audio buses, so kAudio is passed to reuse the bus check.
  if (!isMainAudioBus(vst3::kAudio, dir, index)) return vst3::kInvalidArgument;
  arr = vst3::kStereo;
  return vst3::kResultOk;
}

vst3::TResult PassThroughPlugin::canProcessSampleSize(
    vst3::int32 symbolicSampleSize) {
  return symbolicSampleSize == vst3::kSample32 ? vst3::kResultTrue
                                               : vst3::kResultFalse;
}

// A straight copy adds no delay.
vst3::uint32 PassThroughPlugin::getLatencySamples() { return 0; }

vst3::TResult PassThroughPlugin::setupProcessing(vst3::ProcessSetup& setup) {
  // Gives the same answer as canProcessSampleSize, so a 64-bit setup is refused here.
  return canProcessSampleSize(setup.symbolicSampleSize);
}

vst3::TResult PassThroughPlugin::setProcessing(vst3::TBool) {
  return vst3::kResultOk;
}

vst3::TResult PassThroughPlugin::process(vst3::ProcessData& data) {
  // Hosts send blocks without audio to flush parameter changes.
  if (data.numInputs == 0 || data.numOutputs == 0 || data.inputs == nullptr ||
      data.outputs == nullptr || data.numSamples <= 0) {
    return vst3::kResultOk;
  }
  // Checked before touching the union, since channelBuffers32 is only meaningful for 32-bit
  // blocks.
  if (data.symbolicSampleSize != vst3::kSample32) return vst3::kInvalidArgument;

  const vst3::AudioBusBuffers& in = data.inputs[0];
  vst3::AudioBusBuffers& out = data.outputs[0];
  // With the output bus off or unbuffered, nothing is written and the host's buffers are left
  // untouched.
  if (!busActive_[vst3::kOutput] || out.channelBuffers32 == nullptr)
    return vst3::kResultOk;
  // Per-channel byte count; 512 samples give 2048 bytes.
  size_t bytes = static_cast<size_t>(data.numSamples) * sizeof(float);
  // A disabled input bus reads as silence.
  bool haveInput = busActive_[vst3::kInput] && in.channelBuffers32 != nullptr;
  // Input 1 channel and output 2 gives copied = 1, so output channel 1 is zero-filled.
  vst3::int32 copied =
      haveInput ? std::min(in.numChannels, out.numChannels) : 0;
  vst3::uint64 silence = 0;
  for (vst3::int32 c = 0; c < out.numChannels; ++c) {
    float* dst = out.channelBuffers32[c];
    const float* src = c < copied ? in.channelBuffers32[c] : nullptr;
    // A null output channel is skipped and gets no silence bit.
    if (dst == nullptr) continue;
    if (src == nullptr) {
      std::memset(dst, 0, bytes);
    } else if (src != dst) {  // In-place buffers already hold the result.
      std::memcpy(dst, src, bytes);
    }
    // Only 64 channels have a flag bit.
    if (c >= 64) continue;
    // Channel 1 maps to bit 0b10.
    vst3::uint64 bit = vst3::uint64{1} << c;
    // A channel is marked silent when it was zero-filled or when its input channel already carried
    // the silence flag.
    if (src == nullptr || (in.silenceFlags & bit) != 0) silence |= bit;
  }
  // Replaces whatever mask the host left in the output.
  out.silenceFlags = silence;
  return vst3::kResultOk;
}

vst3::uint32 PassThroughPlugin::getTailSamples() { return 0; }

vst3::TResult PassThroughPlugin::setComponentState(vst3::IBStream*) {
  return vst3::kResultOk;
}

// With zero parameters, every parameter query below is refused or returns a fixed value.
vst3::int32 PassThroughPlugin::getParameterCount() { return 0; }

vst3::TResult PassThroughPlugin::getParameterInfo(vst3::int32,
                                                  vst3::ParameterInfo&) {
  return vst3::kInvalidArgument;
}

vst3::TResult PassThroughPlugin::getParamStringByValue(vst3::ParamId,
                                                       vst3::ParamValue,
                                                       char16_t*) {
  return vst3::kInvalidArgument;
}

vst3::TResult PassThroughPlugin::getParamValueByString(vst3::ParamId, char16_t*,
                                                       vst3::ParamValue&) {
  return vst3::kInvalidArgument;
}

// Without parameters, plain and normalized values are treated as the same number.
vst3::ParamValue PassThroughPlugin::normalizedParamToPlain(
    vst3::ParamId, vst3::ParamValue valueNormalized) {
  return valueNormalized;
}

vst3::ParamValue PassThroughPlugin::plainParamToNormalized(
    vst3::ParamId, vst3::ParamValue plainValue) {
  return plainValue;
}

vst3::ParamValue PassThroughPlugin::getParamNormalized(vst3::ParamId) {
  return 0.0;
}

vst3::TResult PassThroughPlugin::setParamNormalized(vst3::ParamId,
                                                    vst3::ParamValue) {
  return vst3::kInvalidArgument;
}

// The handler is not stored, so no reference is taken on it.
vst3::TResult PassThroughPlugin::setComponentHandler(vst3::IComponentHandler*) {
  return vst3::kResultOk;
}

vst3::IPlugView* PassThroughPlugin::createView(vst3::FidString) {
  return nullptr;
}

}  // namespace hollowfen
