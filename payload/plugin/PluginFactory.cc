/*
 * Serves the module's one class factory. A host reads the vendor through getFactoryInfo and the
 * class through getClassInfo or getClassInfo2, then calls createInstance with the class ID to get
 * a new plug-in object. Every request is served by the same function-local static returned from
 * pluginFactory.
 */
#include "payload/plugin/PluginFactory.h"

#include <cstring>
#include <new>

#include "payload/plugin/PassThroughPlugin.h"

namespace hollowfen {

namespace {

// Each string is copied into a fixed-size field by copyField, so any value longer than its field
// is cut short.
constexpr char kVendor[] = "Hollowfen Audio";
constexpr char kUrl[] = "https://www.hollowfen.example/";
constexpr char kEmail[] = "support@hollowfen.example";
constexpr char kCategory[] = "Audio Module Class";
constexpr char kName[] = "Hollowfen 2";
constexpr char kSubCategories[] = "Fx";
constexpr char kVersion[] = "2.2.7";
constexpr char kSdkVersion[] = "VST 3.7.0";

// Copies with truncation and always terminates, as the fixed-size fields
// of the info structs require.
template <size_t N>
void copyField(char (&field)[N], const char* value) {
  // At most N - 1 bytes are copied and the rest is zero-padded; the last byte is then forced to
  // zero, so a 70-character value in a 64-byte field keeps 63 characters.
  std::strncpy(field, value, N - 1);
  field[N - 1] = '\0';
}

// The fields that both versions of the class info share.
template <typename ClassInfo>
void describeClass(ClassInfo* info) {
  // Zeroing first leaves unused bytes and padding defined before they go to the host.
  std::memset(info, 0, sizeof(*info));
  kPassThroughClassId.copyTo(info->cid);
  // The host may create any number of instances of this class.
  info->cardinality = vst3::PClassInfo::kManyInstances;
  copyField(info->category, kCategory);
  copyField(info->name, kName);
}

}  // namespace

vst3::TResult PluginFactory::queryInterface(const char* iid, void** obj) {
  if (obj == nullptr) return vst3::kInvalidArgument;
  // All three IDs lie on one single-inheritance chain, so the IPluginFactory2 pointer also serves
  // as the IPluginFactory and FUnknown pointer.
  if (vst3::kFUnknownIid.matches(iid) ||
      vst3::kIPluginFactoryIid.matches(iid) ||
      vst3::kIPluginFactory2Iid.matches(iid)) {
    *obj = static_cast<vst3::IPluginFactory2*>(this);
    addRef();
    return vst3::kResultOk;
  }
  *obj = nullptr;
  return vst3::kNoInterface;
}

vst3::uint32 PluginFactory::addRef() { return ++refCount_; }

// The count is only decremented; reaching zero destroys nothing.
vst3::uint32 PluginFactory::release() { return --refCount_; }

vst3::TResult PluginFactory::getFactoryInfo(vst3::PFactoryInfo* info) {
  if (info == nullptr) return vst3::kInvalidArgument;
  std::memset(info, 0, sizeof(*info));
  copyField(info->vendor, kVendor);
  copyField(info->url, kUrl);
  copyField(info->email, kEmail);
  info->flags = vst3::PFactoryInfo::kUnicode;
  return vst3::kResultOk;
}

// Only index 0 is valid in the getClassInfo calls below.
vst3::int32 PluginFactory::countClasses() { return 1; }

vst3::TResult PluginFactory::getClassInfo(vst3::int32 index,
                                          vst3::PClassInfo* info) {
  if (index != 0 || info == nullptr) return vst3::kInvalidArgument;
  describeClass(info);
  return vst3::kResultOk;
}

vst3::TResult PluginFactory::getClassInfo2(vst3::int32 index,
                                           vst3::PClassInfo2* info) {
  if (index != 0 || info == nullptr) return vst3::kInvalidArgument;
  describeClass(info);
  info->classFlags = 0;
  copyField(info->subCategories, kSubCategories);
  copyField(info->vendor, kVendor);
  copyField(info->version, kVersion);
  copyField(info->sdkVersion, kSdkVersion);
  return vst3::kResultOk;
}

vst3::TResult PluginFactory::createInstance(vst3::FidString cid,
                                            vst3::FidString iid, void** obj) {
  if (obj == nullptr) return vst3::kInvalidArgument;
  *obj = nullptr;
  // An unknown class leaves *obj null and reports kNoInterface.
  if (!kPassThroughClassId.matches(cid)) return vst3::kNoInterface;
  // The nothrow form makes an allocation failure return kResultFalse instead of raising an
  // exception into the host.
  auto* plugin = new (std::nothrow) PassThroughPlugin;
  if (plugin == nullptr) return vst3::kResultFalse;
  // The caller's reference comes from queryInterface; dropping the creation
  // reference afterwards frees the object if the interface is unknown.
  vst3::TResult result = plugin->queryInterface(iid, obj);
  // For a known iid the count goes 1, 2, 1 and the caller keeps the object; for an unknown one it
  // goes from 1 to 0 and the object is deleted.
  plugin->release();
  return result;
}

PluginFactory& pluginFactory() {
  // Built on the first call; initialization of a local static is thread-safe in C++11 and later.
  static PluginFactory factory;
  return factory;
}

}  // namespace hollowfen
