// Declarations of the slice of the VST3 binary interface the module needs:
// interface IDs, result codes, the structs a host passes in and the abstract
// interfaces whose vtables a host calls through. Layout and method order
// must match the published format exactly; nothing here may change shape.

#ifndef HOLLOWFEN_PLUGIN_VST3ABI_H_
#define HOLLOWFEN_PLUGIN_VST3ABI_H_

#include <cstdint>
#include <cstring>

namespace vst3 {

using int32 = std::int32_t;
using uint32 = std::uint32_t;
using uint64 = std::uint64_t;
using TResult = int32;
using TBool = std::uint8_t;
using Tuid = char[16];
using FidString = const char*;
using String128 = char16_t[128];
using ParamId = uint32;
using ParamValue = double;
using SpeakerArrangement = uint64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;

// Values used on non-Windows platforms.
inline constexpr TResult kNoInterface = -1;
inline constexpr TResult kResultOk = 0;
// Equal to kResultOk, so a caller testing for kResultOk also accepts kResultTrue.
inline constexpr TResult kResultTrue = 0;
inline constexpr TResult kResultFalse = 1;
inline constexpr TResult kInvalidArgument = 2;
inline constexpr TResult kNotImplemented = 3;

// An interface or class ID as it lies in memory. Outside Windows the IDs
// are not COM-compatible: each 32-bit word is stored most significant byte
// first, so the bytes read in the same order as the published hex digits.
struct Uid {
  // Exactly 16 bytes, the same size as Tuid, so matches and copyTo read or write 16 bytes at a
  // time.
  std::uint8_t bytes[16];

  // Each word is split from its top byte down: a word 0x12345678 becomes bytes 0x12, 0x34, 0x56,
  // 0x78, and word w fills bytes 4w to 4w+3.
  static constexpr Uid fromWords(uint32 w0, uint32 w1, uint32 w2, uint32 w3) {
    Uid uid{};
    const uint32 words[4] = {w0, w1, w2, w3};
    for (int w = 0; w < 4; ++w) {
      for (int b = 0; b < 4; ++b)
        uid.bytes[w * 4 + b] =
            static_cast<std::uint8_t>(words[w] >> (24 - 8 * b));
    }
    return uid;
  }

  bool matches(const char* other) const {
    // A null ID never matches; a non-null one must point to at least 16 readable bytes.
    return other != nullptr && std::memcmp(bytes, other, sizeof(bytes)) == 0;
  }
  // Writes 16 raw bytes with no terminator, so out must hold at least 16.
  void copyTo(char* out) const { std::memcpy(out, bytes, sizeof(bytes)); }
};

// A host asks for interfaces by these exact 16 bytes; one wrong word makes queryInterface answer
// kNoInterface.
inline constexpr Uid kFUnknownIid =
    Uid::fromWords(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
inline constexpr Uid kIPluginBaseIid =
    Uid::fromWords(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
inline constexpr Uid kIPluginFactoryIid =
    Uid::fromWords(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
inline constexpr Uid kIPluginFactory2Iid =
    Uid::fromWords(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
inline constexpr Uid kIComponentIid =
    Uid::fromWords(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
inline constexpr Uid kIAudioProcessorIid =
    Uid::fromWords(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
inline constexpr Uid kIEditControllerIid =
    Uid::fromWords(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);

// Opaque to this module: passed through, never called.
class IBStream;
// Only pointers to these types appear, so incomplete declarations are enough.
class IComponentHandler;
class IPlugView;
class IParameterChanges;
class IEventList;
struct ProcessContext;

// Field widths are fixed by the binary format; copyField truncates values to fit them.
struct PFactoryInfo {
  enum : int32 { kNoFlags = 0, kClassesDiscardable = 1, kUnicode = 16 };
  char vendor[64];
  char url[256];
  char email[128];
  int32 flags;
};

struct PClassInfo {
  // 0x7FFFFFFF is the largest int32.
  enum : int32 { kManyInstances = 0x7FFFFFFF };
  Tuid cid;
  int32 cardinality;
  char category[32];
  char name[64];
};

// Repeats PClassInfo's first four fields at the same offsets, so describeClass can fill either
// struct.
struct PClassInfo2 {
  Tuid cid;
  int32 cardinality;
  char category[32];
  char name[64];
  uint32 classFlags;
  char subCategories[128];
  char vendor[64];
  char version[64];
  char sdkVersion[64];
};

enum : MediaType { kAudio = 0, kEvent = 1 };
enum : BusDirection { kInput = 0, kOutput = 1 };
enum : BusType { kMain = 0, kAux = 1 };
enum : int32 { kSample32 = 0, kSample64 = 1 };
enum : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };

// kSpeakerL is bit 0 and kSpeakerR bit 1, so kStereo is 3.
inline constexpr SpeakerArrangement kSpeakerL = 1 << 0;
inline constexpr SpeakerArrangement kSpeakerR = 1 << 1;
inline constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;

struct BusInfo {
  enum : uint32 { kDefaultActive = 1 };
  MediaType mediaType;
  BusDirection direction;
  int32 channelCount;
  // 128 char16_t units, which takes 256 bytes.
  String128 name;
  BusType busType;
  uint32 flags;
};

struct RoutingInfo {
  MediaType mediaType;
  int32 busIndex;
  int32 channel;
};

struct ProcessSetup {
  int32 processMode;
  int32 symbolicSampleSize;
  int32 maxSamplesPerBlock;
  double sampleRate;
};

struct AudioBusBuffers {
  int32 numChannels;
  // Bit c marks channel c as silent, so only channels 0 to 63 can be flagged.
  uint64 silenceFlags;
  // Which member is valid depends on the block's symbolicSampleSize.
  union {
    float** channelBuffers32;
    double** channelBuffers64;
  };
};

struct ProcessData {
  int32 processMode;
  int32 symbolicSampleSize;
  int32 numSamples;
  // numInputs and numOutputs count AudioBusBuffers entries in inputs and outputs, one per bus.
  int32 numInputs;
  int32 numOutputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  ProcessContext* processContext;
};

struct ParameterInfo {
  ParamId id;
  String128 title;
  String128 shortTitle;
  String128 units;
  int32 stepCount;
  ParamValue defaultNormalizedValue;
  int32 unitId;
  int32 flags;
};

// Sizes follow from the published field lists under the LP64 ABI; a
// mismatch means a host would read the wrong bytes.
static_assert(sizeof(PFactoryInfo) == 452);
// 16 + 4 + 32 + 64 = 116.
static_assert(sizeof(PClassInfo) == 116);
// 116 + 4 + 128 + 64 + 64 + 64 = 440.
static_assert(sizeof(PClassInfo2) == 440);
// 4 + 4 + 4 + 256 + 4 + 4 = 276.
static_assert(sizeof(BusInfo) == 276);
static_assert(sizeof(RoutingInfo) == 12);
// Three int32 take 12 bytes, 4 bytes of padding align the double to 16, and 16 + 8 = 24.
static_assert(sizeof(ProcessSetup) == 24);
// 4 for numChannels, 4 of padding, 8 for the mask and 8 for the pointer union.
static_assert(sizeof(AudioBusBuffers) == 24);
// Five int32 take 20 bytes, padded to 24, followed by seven 8-byte pointers for 80.
static_assert(sizeof(ProcessData) == 80);
// 4 + 768 + 4 = 776, where the double starts without padding; it reaches 784, and the two int32
// bring the total to 792.
static_assert(sizeof(ParameterInfo) == 792);

// The interfaces have protected non-virtual destructors: a virtual one would
// add vtable slots the host does not know about.

class FUnknown {
 public:
  // Declaration order is vtable slot order in every interface here, so methods may not be
  // reordered, inserted or removed.
  virtual TResult queryInterface(const char* iid, void** obj) = 0;
  virtual uint32 addRef() = 0;
  virtual uint32 release() = 0;

 protected:
  // Protected, so nothing can destroy an object through an interface pointer; lifetime goes only
  // through release.
  ~FUnknown() = default;
};

class IPluginBase : public FUnknown {
 public:
  virtual TResult initialize(FUnknown* context) = 0;
  virtual TResult terminate() = 0;

 protected:
  ~IPluginBase() = default;
};

class IPluginFactory : public FUnknown {
 public:
  virtual TResult getFactoryInfo(PFactoryInfo* info) = 0;
  virtual int32 countClasses() = 0;
  virtual TResult getClassInfo(int32 index, PClassInfo* info) = 0;
  virtual TResult createInstance(FidString cid, FidString iid, void** obj) = 0;

 protected:
  ~IPluginFactory() = default;
};

// Appends getClassInfo2 after IPluginFactory's slots, so an IPluginFactory2 pointer also works
// where IPluginFactory is expected.
class IPluginFactory2 : public IPluginFactory {
 public:
  virtual TResult getClassInfo2(int32 index, PClassInfo2* info) = 0;

 protected:
  ~IPluginFactory2() = default;
};

// IComponent's slots come after initialize and terminate, which come after the three FUnknown
// slots.
class IComponent : public IPluginBase {
 public:
  virtual TResult getControllerClassId(char* classId) = 0;
  virtual TResult setIoMode(IoMode mode) = 0;
  virtual int32 getBusCount(MediaType type, BusDirection dir) = 0;
  virtual TResult getBusInfo(MediaType type, BusDirection dir, int32 index,
                             BusInfo& bus) = 0;
  virtual TResult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
  virtual TResult activateBus(MediaType type, BusDirection dir, int32 index,
                              TBool state) = 0;
  virtual TResult setActive(TBool state) = 0;
  virtual TResult setState(IBStream* state) = 0;
  virtual TResult getState(IBStream* state) = 0;

 protected:
  ~IComponent() = default;
};

// Derives from FUnknown directly, so its first slots after the FUnknown ones are the processing
// methods, not initialize.
class IAudioProcessor : public FUnknown {
 public:
  virtual TResult setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                     SpeakerArrangement* outputs,
                                     int32 numOuts) = 0;
  virtual TResult getBusArrangement(BusDirection dir, int32 index,
                                    SpeakerArrangement& arr) = 0;
  virtual TResult canProcessSampleSize(int32 symbolicSampleSize) = 0;
  virtual uint32 getLatencySamples() = 0;
  virtual TResult setupProcessing(ProcessSetup& setup) = 0;
  virtual TResult setProcessing(TBool state) = 0;
  virtual TResult process(ProcessData& data) = 0;
  virtual uint32 getTailSamples() = 0;

 protected:
  ~IAudioProcessor() = default;
};

class IEditController : public IPluginBase {
 public:
  virtual TResult setComponentState(IBStream* state) = 0;
  // Same signatures as IComponent's setState and getState, so a class implementing both interfaces
  // overrides each pair with one definition.
  virtual TResult setState(IBStream* state) = 0;
  virtual TResult getState(IBStream* state) = 0;
  virtual int32 getParameterCount() = 0;
  virtual TResult getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
  virtual TResult getParamStringByValue(ParamId id, ParamValue valueNormalized,
                                        char16_t* string) = 0;
  virtual TResult getParamValueByString(ParamId id, char16_t* string,
                                        ParamValue& valueNormalized) = 0;
  virtual ParamValue normalizedParamToPlain(ParamId id,
                                            ParamValue valueNormalized) = 0;
  virtual ParamValue plainParamToNormalized(ParamId id,
                                            ParamValue plainValue) = 0;
  virtual ParamValue getParamNormalized(ParamId id) = 0;
  virtual TResult setParamNormalized(ParamId id, ParamValue value) = 0;
  virtual TResult setComponentHandler(IComponentHandler* handler) = 0;
  virtual IPlugView* createView(FidString name) = 0;

 protected:
  ~IEditController() = default;
};

}  // namespace vst3

#endif  // HOLLOWFEN_PLUGIN_VST3ABI_H_
