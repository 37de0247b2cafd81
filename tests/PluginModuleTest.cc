// Loads the built plug-in module the way a host does and drives it through
// its VST3 interfaces: entry points, factory, component, processing and
// reference counts, plus the bundle's moduleinfo.json against the factory.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "payload/plugin/Vst3Abi.h"

namespace {

using namespace vst3;

using ModuleEntryFn = bool (*)(void*);
using ModuleExitFn = bool (*)();
using GetPluginFactoryFn = IPluginFactory* (*)();

// Reinterprets the Uid's 16 bytes as the char pointer that queryInterface and createInstance take
// as an id. No copy is made, so the pointer is valid only while the Uid lives.
const char* iid(const Uid& uid) {
  return reinterpret_cast<const char*>(uid.bytes);
}

// Returns the interface cast to T, or nullptr when the answer is anything but kResultOk. A
// non-null result carries a reference the caller must release, as every test below does.
template <typename T>
T* query(FUnknown* object, const Uid& id) {
  void* obj = nullptr;
  if (object->queryInterface(iid(id), &obj) != kResultOk) return nullptr;
  return static_cast<T*>(obj);
}

// Formats 16 id bytes as 32 uppercase hex digits, two per byte, so a first byte of 0x7A starts the
// string with "7A". The cast to unsigned char keeps bytes above 0x7F from being sign-extended into
// longer output. The result is compared with the CID string in moduleinfo.json.
std::string hex(const char* cid) {
  std::string out;
  char digits[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(digits, sizeof(digits), "%02X",
                  static_cast<unsigned char>(cid[i]));
    out += digits;
  }
  return out;
}

TEST(PluginIdTest, InterfaceIdsAreStoredMostSignificantByteFirst) {
  struct Case {
    const char* name;
    Uid id;
    std::uint8_t bytes[16];
  };
  const Case cases[] = {
      {"FUnknown",
       kFUnknownIid,
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x46}},
      {"IPluginBase",
       kIPluginBaseIid,
       {0x22, 0x88, 0x8D, 0xDB, 0x15, 0x6E, 0x45, 0xAE, 0x83, 0x58, 0xB3, 0x48,
        0x08, 0x19, 0x06, 0x25}},
      {"IPluginFactory",
       kIPluginFactoryIid,
       {0x7A, 0x4D, 0x81, 0x1C, 0x52, 0x11, 0x4A, 0x1F, 0xAE, 0xD9, 0xD2, 0xEE,
        0x0B, 0x43, 0xBF, 0x9F}},
      {"IPluginFactory2",
       kIPluginFactory2Iid,
       {0x00, 0x07, 0xB6, 0x50, 0xF2, 0x4B, 0x4C, 0x0B, 0xA4, 0x64, 0xED, 0xB9,
        0xF0, 0x0B, 0x2A, 0xBB}},
      {"IComponent",
       kIComponentIid,
       {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01, 0x92, 0x8E, 0xBB, 0xEE,
        0x25, 0x69, 0x78, 0x02}},
      {"IAudioProcessor",
       kIAudioProcessorIid,
       {0x42, 0x04, 0x3F, 0x99, 0xB7, 0xDA, 0x45, 0x3C, 0xA5, 0x69, 0xE7, 0x9D,
        0x9A, 0xAE, 0xC3, 0x3D}},
      {"IEditController",
       kIEditControllerIid,
       {0xDC, 0xD7, 0xBB, 0xE3, 0x77, 0x42, 0x44, 0x8D, 0xA8, 0x74, 0xAA, 0xCC,
        0x97, 0x9C, 0x75, 0x9E}},
  };
  // Each constant is checked twice, by raw bytes and through Uid::matches, so a fault in either
  // the stored bytes or the comparison shows on its own.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::memcmp(c.id.bytes, c.bytes, 16), 0);
    EXPECT_TRUE(c.id.matches(reinterpret_cast<const char*>(c.bytes)));
  }
}

// Each test gets the module freshly loaded, entered and its factory held. All four fields start
// null, so TearDown can tell how far SetUp got.
class PluginModuleTest : public testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here in SetUp
    // rather than on some later call. RTLD_LOCAL keeps the module's symbols out of the global
    // namespace.
    handle_ = dlopen(HOLLOWFEN_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    // All three exports are looked up before any is asserted, so exit_ is already set if a later
    // assertion returns early. Google Test still runs TearDown after a fatal failure in SetUp.
    auto entry = reinterpret_cast<ModuleEntryFn>(dlsym(handle_, "ModuleEntry"));
    exit_ = reinterpret_cast<ModuleExitFn>(dlsym(handle_, "ModuleExit"));
    getFactory_ = reinterpret_cast<GetPluginFactoryFn>(
        dlsym(handle_, "GetPluginFactory"));
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(exit_, nullptr);
    ASSERT_NE(getFactory_, nullptr);
    // ModuleEntry must succeed before the factory is asked for. The factory pointer holds a
    // reference that TearDown releases.
    ASSERT_TRUE(entry(handle_));
    factory_ = getFactory_();
    ASSERT_NE(factory_, nullptr);
  }

  // Unwinds SetUp in reverse: the factory is released and ModuleExit called while the code is
  // still mapped, and dlclose comes last. Each step is guarded because SetUp may have stopped
  // partway.
  void TearDown() override {
    if (factory_ != nullptr) factory_->release();
    if (exit_ != nullptr) {
      EXPECT_TRUE(exit_());
    }
    if (handle_ != nullptr) dlclose(handle_);
  }

  // Info for class index 0. A failing call is recorded, but the zeroed info is still returned, so
  // callers see an all-zero cid rather than garbage.
  PClassInfo classInfo() {
    PClassInfo info{};
    EXPECT_EQ(factory_->getClassInfo(0, &info), kResultOk);
    return info;
  }

  // Creates class 0 and asks for IComponent. On failure obj stays nullptr, which is why every
  // caller asserts on the result. The caller owns one reference.
  IComponent* createComponent() {
    void* obj = nullptr;
    EXPECT_EQ(
        factory_->createInstance(classInfo().cid, iid(kIComponentIid), &obj),
        kResultOk);
    return static_cast<IComponent*>(obj);
  }

  // Set in SetUp and read in TearDown.
  void* handle_ = nullptr;
  ModuleExitFn exit_ = nullptr;
  GetPluginFactoryFn getFactory_ = nullptr;
  IPluginFactory* factory_ = nullptr;
};

TEST_F(PluginModuleTest, ExportsOnlyTheEntryPoints) {
  // hollowfen::pluginFactory() is internal; finding it means the module
  // was built without hidden visibility.
  EXPECT_EQ(dlsym(handle_, "_ZN9hollowfen13pluginFactoryEv"), nullptr);
}

TEST_F(PluginModuleTest, FactoryInfoNamesTheVendor) {
  PFactoryInfo info{};
  ASSERT_EQ(factory_->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Hollowfen Audio");
  EXPECT_STREQ(info.url, "https://www.hollowfen.example/");
  EXPECT_STREQ(info.email, "support@hollowfen.example");
  EXPECT_NE(info.flags & PFactoryInfo::kUnicode, 0);
}

// The indices -1 and 1 lie on either side of the only valid index, 0, and both must be refused
// with kInvalidArgument.
TEST_F(PluginModuleTest, FactoryListsOneEffectClass) {
  ASSERT_EQ(factory_->countClasses(), 1);
  PClassInfo info = classInfo();
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_STREQ(info.name, "Hollowfen 2");
  EXPECT_EQ(info.cardinality, PClassInfo::kManyInstances);
  for (int32 index : {-1, 1}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(factory_->getClassInfo(index, &info), kInvalidArgument);
  }
}

TEST_F(PluginModuleTest, FactoryAnswersItsInterfaces) {
  struct Case {
    const char* name;
    Uid id;
    bool known;
  };
  const Case cases[] = {
      {"FUnknown", kFUnknownIid, true},
      {"IPluginFactory", kIPluginFactoryIid, true},
      {"IPluginFactory2", kIPluginFactory2Iid, true},
      {"IComponent", kIComponentIid, false},
      {"IEditController", kIEditControllerIid, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // obj starts as a non-null sentinel so the test can tell that a refused query writes nullptr
    // rather than leaving the slot untouched.
    void* obj = reinterpret_cast<void*>(1);
    TResult result = factory_->queryInterface(iid(c.id), &obj);
    if (c.known) {
      EXPECT_EQ(result, kResultOk);
      EXPECT_EQ(obj, factory_);
      // A successful query adds a reference. It is released here so that the factory's count is
      // back where SetUp left it for TearDown.
      if (obj != nullptr) static_cast<FUnknown*>(obj)->release();
    } else {
      EXPECT_EQ(result, kNoInterface);
      EXPECT_EQ(obj, nullptr);
    }
  }
}

TEST_F(PluginModuleTest, ClassInfo2DescribesTheEffect) {
  auto* factory2 = query<IPluginFactory2>(factory_, kIPluginFactory2Iid);
  ASSERT_NE(factory2, nullptr);
  PClassInfo2 info{};
  ASSERT_EQ(factory2->getClassInfo2(0, &info), kResultOk);
  // The cid must equal the one from getClassInfo, so both info calls describe the same class.
  EXPECT_EQ(std::memcmp(info.cid, classInfo().cid, 16), 0);
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_STREQ(info.name, "Hollowfen 2");
  EXPECT_STREQ(info.subCategories, "Fx");
  EXPECT_STREQ(info.vendor, "Hollowfen Audio");
  EXPECT_STREQ(info.version, "2.2.7");
  // rfind from position 0 can only match at the start, so this is a prefix test: a string starting
  // "VST 3." passes and one starting "VST 2" fails.
  EXPECT_EQ(std::string(info.sdkVersion).rfind("VST 3.", 0), 0u)
      << info.sdkVersion;
  EXPECT_EQ(factory2->getClassInfo2(1, &info), kInvalidArgument);
  factory2->release();
}

TEST_F(PluginModuleTest, CreateInstanceRejectsUnknownClassOrInterface) {
  PClassInfo info = classInfo();
  char otherCid[16];
  std::memcpy(otherCid, info.cid, 16);
  // Flipping the lowest bit of the last byte gives an id one bit away from the real class.
  // Creation must fail and clear obj.
  otherCid[15] ^= 1;

  void* obj = reinterpret_cast<void*>(1);
  EXPECT_NE(factory_->createInstance(otherCid, iid(kIComponentIid), &obj),
            kResultOk);
  EXPECT_EQ(obj, nullptr);

  obj = reinterpret_cast<void*>(1);
  // The real class asked for an interface it lacks must give kNoInterface and no object.
  EXPECT_EQ(factory_->createInstance(info.cid, iid(kIPluginFactoryIid), &obj),
            kNoInterface);
  EXPECT_EQ(obj, nullptr);
}

TEST_F(PluginModuleTest, ComponentAnswersItsInterfacesAndCountsReferences) {
  IComponent* component = createComponent();
  ASSERT_NE(component, nullptr);

  struct Case {
    const char* name;
    Uid id;
    bool known;
  };
  const Case cases[] = {
      {"FUnknown", kFUnknownIid, true},
      {"IPluginBase", kIPluginBaseIid, true},
      {"IComponent", kIComponentIid, true},
      {"IAudioProcessor", kIAudioProcessorIid, true},
      {"IEditController", kIEditControllerIid, true},
      {"IPluginFactory", kIPluginFactoryIid, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Same sentinel as in the factory test: a refused query must overwrite it with nullptr.
    void* obj = reinterpret_cast<void*>(1);
    TResult result = component->queryInterface(iid(c.id), &obj);
    EXPECT_EQ(result, c.known ? kResultOk : kNoInterface);
    if (!c.known) {
      EXPECT_EQ(obj, nullptr);
      continue;
    }
    ASSERT_NE(obj, nullptr);
    // Whichever interface was asked for, it must lead back to one object.
    auto* unknown = static_cast<FUnknown*>(obj);
    // Every interface, asked for FUnknown, must return the component's own pointer. Counts:
    // createComponent gives 1, the first query 2 and this one 3, so the two releases return 2 and
    // then 1, leaving only the creator's reference.
    FUnknown* identity = query<FUnknown>(unknown, kFUnknownIid);
    EXPECT_EQ(identity, static_cast<FUnknown*>(component));
    if (identity != nullptr) {
      EXPECT_EQ(identity->release(), 2u);
    }
    EXPECT_EQ(unknown->release(), 1u);
  }

  auto* processor = query<IAudioProcessor>(component, kIAudioProcessorIid);
  auto* controller = query<IEditController>(component, kIEditControllerIid);
  ASSERT_NE(processor, nullptr);
  ASSERT_NE(controller, nullptr);
  // The processor and controller are pointers distinct from the component, yet they share its one
  // count. The two queries raise it from 1 to 3 and addRef to 4, then each release steps it down,
  // to 0 at the component's own release.
  EXPECT_NE(static_cast<void*>(processor), static_cast<void*>(component));
  EXPECT_NE(static_cast<void*>(controller), static_cast<void*>(component));
  EXPECT_EQ(processor->addRef(), 4u);
  EXPECT_EQ(controller->release(), 3u);
  EXPECT_EQ(processor->release(), 2u);
  EXPECT_EQ(processor->release(), 1u);
  EXPECT_EQ(component->release(), 0u);
}

TEST_F(PluginModuleTest, ComponentIsItsOwnController) {
  IComponent* component = createComponent();
  ASSERT_NE(component, nullptr);
  char controllerCid[16] = {};
  // kNotImplemented means there is no separate controller class to create. The controller is
  // reached by querying the component itself.
  EXPECT_EQ(component->getControllerClassId(controllerCid), kNotImplemented);

  auto* controller = query<IEditController>(component, kIEditControllerIid);
  ASSERT_NE(controller, nullptr);
  // Initialize with a null context and a null component state are both accepted. With no
  // parameters, index 0 is already out of range, and no editor view is created.
  EXPECT_EQ(controller->initialize(nullptr), kResultOk);
  EXPECT_EQ(controller->getParameterCount(), 0);
  ParameterInfo info{};
  EXPECT_EQ(controller->getParameterInfo(0, info), kInvalidArgument);
  EXPECT_EQ(controller->createView("editor"), nullptr);
  EXPECT_EQ(controller->setComponentState(nullptr), kResultOk);
  EXPECT_EQ(controller->terminate(), kResultOk);
  // Returns 1, not 0, because the creator's reference from createComponent is still held.
  EXPECT_EQ(controller->release(), 1u);
  EXPECT_EQ(component->release(), 0u);
}

TEST_F(PluginModuleTest, BusesAreOneStereoPairWithoutEvents) {
  IComponent* component = createComponent();
  ASSERT_NE(component, nullptr);
  ASSERT_EQ(component->initialize(nullptr), kResultOk);

  struct Case {
    MediaType type;
    BusDirection dir;
    int32 count;
  };
  const Case cases[] = {
      {kAudio, kInput, 1},
      {kAudio, kOutput, 1},
      {kEvent, kInput, 0},
      {kEvent, kOutput, 0},
  };
  // Audio buses: one main stereo bus each way, active by default, with a name, and index 1
  // invalid. Event buses: a count of 0, so index 0 is already invalid.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " dir " << c.dir);
    EXPECT_EQ(component->getBusCount(c.type, c.dir), c.count);
    BusInfo bus{};
    TResult result = component->getBusInfo(c.type, c.dir, 0, bus);
    if (c.count == 0) {
      EXPECT_EQ(result, kInvalidArgument);
      continue;
    }
    ASSERT_EQ(result, kResultOk);
    EXPECT_EQ(bus.mediaType, kAudio);
    EXPECT_EQ(bus.direction, c.dir);
    EXPECT_EQ(bus.channelCount, 2);
    EXPECT_EQ(bus.busType, kMain);
    EXPECT_EQ(bus.flags, BusInfo::kDefaultActive);
    EXPECT_NE(bus.name[0], u'\0');
    EXPECT_EQ(component->getBusInfo(c.type, c.dir, 1, bus), kInvalidArgument);
    SpeakerArrangement arrangement = 0;
    // Queried and released inside the loop so that the count is back to 1 before the final release
    // check.
    auto* processor = query<IAudioProcessor>(component, kIAudioProcessorIid);
    ASSERT_NE(processor, nullptr);
    EXPECT_EQ(processor->getBusArrangement(c.dir, 0, arrangement), kResultOk);
    EXPECT_EQ(arrangement, kStereo);
    processor->release();
  }

  // Channel 1 of audio input bus 0 must route to channel 1 of output bus 0, which is straight
  // through. Routing from an event bus is refused because there are none.
  RoutingInfo in{kAudio, 0, 1};
  RoutingInfo out{};
  ASSERT_EQ(component->getRoutingInfo(in, out), kResultOk);
  EXPECT_EQ(out.mediaType, kAudio);
  EXPECT_EQ(out.busIndex, 0);
  EXPECT_EQ(out.channel, 1);
  RoutingInfo events{kEvent, 0, 0};
  EXPECT_NE(component->getRoutingInfo(events, out), kResultOk);

  EXPECT_EQ(component->terminate(), kResultOk);
  // Returning 0 shows the loop's queries left no reference behind.
  EXPECT_EQ(component->release(), 0u);
}

TEST_F(PluginModuleTest, AcceptsOnlyStereoArrangementsAndSinglePrecision) {
  IComponent* component = createComponent();
  ASSERT_NE(component, nullptr);
  auto* processor = query<IAudioProcessor>(component, kIAudioProcessorIid);
  ASSERT_NE(processor, nullptr);

  // A single left speaker bit, standing for mono in this test only.
  const SpeakerArrangement kMono = kSpeakerL;
  struct Case {
    const char* name;
    std::vector<SpeakerArrangement> inputs;
    std::vector<SpeakerArrangement> outputs;
    TResult expected;
  };
  const Case cases[] = {
      {"stereo to stereo", {kStereo}, {kStereo}, kResultTrue},
      {"mono to mono", {kMono}, {kMono}, kResultFalse},
      {"stereo to mono", {kStereo}, {kMono}, kResultFalse},
      {"mono to stereo", {kMono}, {kStereo}, kResultFalse},
      {"two inputs", {kStereo, kStereo}, {kStereo}, kResultFalse},
      {"no buses", {}, {}, kResultFalse},
  };
  // For the "no buses" case, data() of an empty vector may be null, passed with a count of 0.
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(processor->setBusArrangements(
                  c.inputs.data(), static_cast<int32>(c.inputs.size()),
                  c.outputs.data(), static_cast<int32>(c.outputs.size())),
              c.expected);
  }

  EXPECT_EQ(processor->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(processor->canProcessSampleSize(kSample64), kResultFalse);
  // Only the sample size differs from a valid setup, so the refusal can come only from kSample64.
  ProcessSetup setup{kRealtime, kSample64, 512, 48000.0};
  EXPECT_NE(processor->setupProcessing(setup), kResultOk);

  processor->release();
  EXPECT_EQ(component->release(), 0u);
}

TEST_F(PluginModuleTest, ProcessPassesAudioThrough) {
  constexpr int32 kSamples = 256;
  struct Case {
    const char* name;
    bool inPlace;
    bool inputBusActive;
    uint64 inputSilence;  // Flagged channels are also zeroed in the input.
    uint64 expectedSilence;
  };
  // Silence flags use bit 0 for left and bit 1 for right. A silent right input (0b10) must be
  // passed on to the output flags. With the input bus off, both outputs must be flagged (0b11) and
  // zeroed.
  const Case cases[] = {
      {"separate buffers", false, true, 0, 0},
      {"in place", true, true, 0, 0},
      {"right channel silent", false, true, 0b10, 0b10},
      {"input bus off", false, false, 0, 0b11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IComponent* component = createComponent();
    ASSERT_NE(component, nullptr);
    auto* processor = query<IAudioProcessor>(component, kIAudioProcessorIid);
    ASSERT_NE(processor, nullptr);
    ASSERT_EQ(component->initialize(nullptr), kResultOk);
    // The input bus is switched on or off before setupProcessing and setActive, so the processor
    // starts from that state.
    ASSERT_EQ(component->activateBus(kAudio, kInput, 0, c.inputBusActive),
              kResultOk);
    ProcessSetup setup{kRealtime, kSample32, kSamples, 48000.0};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    ASSERT_EQ(component->setActive(true), kResultOk);
    ASSERT_EQ(processor->setProcessing(true), kResultOk);

    // Each channel gets a sine of a different frequency plus a small step pattern, so a swapped or
    // shifted channel shows. For example, ch 0 at i = 7 is 0.5·sin(0.49) + 0.01·0 ≈ 0.2353.
    std::vector<float> input[2];
    for (int ch = 0; ch < 2; ++ch) {
      for (int i = 0; i < kSamples; ++i) {
        bool silent = (c.inputSilence >> ch & 1) != 0;
        input[ch].push_back(silent ? 0.0f
                                   : 0.5f * std::sin(0.07f * i * (ch + 1)) +
                                         0.01f * static_cast<float>(i % 7));
      }
    }
    // A working copy, so input stays the reference even when processing writes in place into in.
    std::vector<float> in[2] = {input[0], input[1]};
    // Outputs are pre-filled with 99 and -99, so any sample the processor fails to write stays
    // visibly wrong.
    std::vector<float> out[2] = {std::vector<float>(kSamples, 99.0f),
                                 std::vector<float>(kSamples, -99.0f)};
    float* inPtrs[2] = {in[0].data(), in[1].data()};
    float* outPtrs[2] = {out[0].data(), out[1].data()};
    AudioBusBuffers inBus{};
    inBus.numChannels = 2;
    inBus.silenceFlags = c.inputSilence;
    inBus.channelBuffers32 = inPtrs;
    AudioBusBuffers outBus{};
    outBus.numChannels = 2;
    outBus.silenceFlags = 0;
    // In place, the output bus gets the very same channel pointers as the input bus.
    outBus.channelBuffers32 = c.inPlace ? inPtrs : outPtrs;

    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = kSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    ASSERT_EQ(processor->process(data), kResultOk);

    // In place, results are read from in, since out was never handed to the processor.
    const std::vector<float>* result = c.inPlace ? in : out;
    for (int ch = 0; ch < 2; ++ch) {
      SCOPED_TRACE(ch);
      if (c.inputBusActive) {
        EXPECT_EQ(result[ch], input[ch]);
      } else {
        // With the input bus off, every output sample must be overwritten with zero, whatever the
        // input held.
        EXPECT_EQ(result[ch], std::vector<float>(kSamples, 0.0f));
      }
    }
    EXPECT_EQ(outBus.silenceFlags, c.expectedSilence);

    // Tears down in reverse order of setup. The processor's release returns 1 because the
    // creator's reference remains.
    EXPECT_EQ(processor->setProcessing(false), kResultOk);
    EXPECT_EQ(component->setActive(false), kResultOk);
    EXPECT_EQ(component->terminate(), kResultOk);
    EXPECT_EQ(processor->release(), 1u);
    EXPECT_EQ(component->release(), 0u);
  }
}

TEST_F(PluginModuleTest, ProcessWithoutAudioOnlyFlushes) {
  IComponent* component = createComponent();
  ASSERT_NE(component, nullptr);
  auto* processor = query<IAudioProcessor>(component, kIAudioProcessorIid);
  ASSERT_NE(processor, nullptr);
  ProcessSetup setup{kRealtime, kSample32, 64, 44100.0};
  ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
  ASSERT_EQ(component->setActive(true), kResultOk);

  // Value-initialized: zero samples, zero buses and null bus pointers, so process must succeed
  // without touching any buffer.
  ProcessData flush{};
  flush.symbolicSampleSize = kSample32;
  EXPECT_EQ(processor->process(flush), kResultOk);

  // Buses present but no samples: the output must be left alone.
  std::vector<float> left(64, 1.0f), right(64, 2.0f), outL(64, 3.0f),
      outR(64, 4.0f);
  float* inPtrs[2] = {left.data(), right.data()};
  float* outPtrs[2] = {outL.data(), outR.data()};
  AudioBusBuffers inBus{};
  inBus.numChannels = 2;
  inBus.channelBuffers32 = inPtrs;
  AudioBusBuffers outBus{};
  outBus.numChannels = 2;
  outBus.channelBuffers32 = outPtrs;
  ProcessData empty{};
  empty.symbolicSampleSize = kSample32;
  empty.numInputs = 1;
  empty.numOutputs = 1;
  empty.inputs = &inBus;
  empty.outputs = &outBus;
  // Buses are given but numSamples is still 0, so the 3.0 and 4.0 fills must survive unchanged.
  EXPECT_EQ(processor->process(empty), kResultOk);
  EXPECT_EQ(outL, std::vector<float>(64, 3.0f));
  EXPECT_EQ(outR, std::vector<float>(64, 4.0f));

  EXPECT_EQ(component->setActive(false), kResultOk);
  processor->release();
  EXPECT_EQ(component->release(), 0u);
}

// Returns the string value (or first string of an array value) of the first
// "key" at or after `from`, or "" if there is none.
std::string jsonString(const std::string& text, const std::string& key,
                       size_t from = 0) {
  // Searches for the key with its quotes, so "CID" cannot match inside a longer key name.
  size_t pos = text.find("\"" + key + "\"", from);
  if (pos == std::string::npos) return "";
  // Skips the key and its two quotes. The loop then passes whitespace, the colon and one opening
  // bracket, so `"Sub Categories": ["Fx"]` yields Fx.
  pos += key.size() + 2;
  while (pos < text.size() && std::strchr(" \t\r\n:[", text[pos]) != nullptr)
    ++pos;
  if (pos >= text.size() || text[pos] != '"') return "";
  // The value ends at the next quote character. If there is none, the result is the same empty
  // string as for a missing key.
  size_t end = text.find('"', pos + 1);
  if (end == std::string::npos) return "";
  return text.substr(pos + 1, end - pos - 1);
}

TEST_F(PluginModuleTest, ModuleInfoDescribesTheFactoryClass) {
  std::ifstream file(HOLLOWFEN_MODULEINFO_PATH);
  ASSERT_TRUE(file) << HOLLOWFEN_MODULEINFO_PATH;
  std::stringstream buffer;
  buffer << file.rdbuf();
  const std::string text = buffer.str();

  PFactoryInfo factoryInfo{};
  ASSERT_EQ(factory_->getFactoryInfo(&factoryInfo), kResultOk);
  // Searching from the section start makes "Vendor" read the factory's vendor here and, later from
  // classesAt, the first class's vendor.
  size_t factoryAt = text.find("\"Factory Info\"");
  ASSERT_NE(factoryAt, std::string::npos);
  EXPECT_EQ(jsonString(text, "Vendor", factoryAt), factoryInfo.vendor);
  EXPECT_EQ(jsonString(text, "URL", factoryAt), factoryInfo.url);
  EXPECT_EQ(jsonString(text, "E-Mail", factoryAt), factoryInfo.email);

  auto* factory2 = query<IPluginFactory2>(factory_, kIPluginFactory2Iid);
  ASSERT_NE(factory2, nullptr);
  PClassInfo2 info{};
  ASSERT_EQ(factory2->getClassInfo2(0, &info), kResultOk);
  factory2->release();

  size_t classesAt = text.find("\"Classes\"");
  ASSERT_NE(classesAt, std::string::npos);
  // The file stores the cid as a hex string, so the factory's raw bytes are converted with hex
  // before comparing.
  EXPECT_EQ(jsonString(text, "CID", classesAt), hex(info.cid));
  EXPECT_EQ(jsonString(text, "Category", classesAt), info.category);
  EXPECT_EQ(jsonString(text, "Name", classesAt), info.name);
  EXPECT_EQ(jsonString(text, "Vendor", classesAt), info.vendor);
  EXPECT_EQ(jsonString(text, "Version", classesAt), info.version);
  EXPECT_EQ(jsonString(text, "SDKVersion", classesAt), info.sdkVersion);
  EXPECT_EQ(jsonString(text, "Sub Categories", classesAt), info.subCategories);
}

}  // namespace
