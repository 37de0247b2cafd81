/*
 * Vets a tar archive before it is extracted and returns an empty string when it passes, or a
 * message describing the first problem found. checkBundle lists the archive with readTar, then
 * requires GNU format for every member and the folder "./" first. A first pass normalises each
 * name with nameFault, screens its type with typeFault, and records the paths in byPath and the
 * symbolic links in links. A second pass, once all links are known, refuses members lying below a
 * link and resolves each link through resolveFault. Last, the plug-in module must be a regular
 * x86-64 ELF shared object, and the module description must be valid JSON.
 */
#include "bundle/BundleCheck.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "bundle/JsonCheck.h"
#include "bundle/TarArchive.h"

namespace {

// Kept with its "./" prefix for messages; substr(2) gives the byPath key.
constexpr std::string_view moduleMember =
    "./Contents/x86_64-linux/Hollowfen_2.so";
constexpr std::string_view moduleInfoMember =
    "./Contents/Resources/moduleinfo.json";

// Symbolic links inside the bundle, by path below its root, to their targets.
using LinkMap = std::map<std::string, std::string, std::less<>>;

// Every per-member refusal goes through here, so messages read as: member "./x": reason.
std::string fault(std::string_view member, std::string_view message) {
  return "member \"" + std::string(member) + "\": " + std::string(message);
}

// Splits on '/' and keeps empty pieces, so "a//b/" gives "a", "", "b", "". This lets nameFault
// catch empty components and lets resolveFault skip them.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> pieces;
  while (true) {
    std::size_t slash = path.find('/');
    pieces.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos)
      return pieces;
    path.remove_prefix(slash + 1);
  }
}

// Rebuilds a path with single slashes, in the same spelling as the keys of LinkMap.
std::string joined(const std::vector<std::string>& pieces) {
  std::string path;
  for (const std::string& piece : pieces)
    path += (path.empty() ? "" : "/") + piece;
  return path;
}

// Sets `path` to the name below the bundle root ("" for the root itself),
// without "./" or a folder's trailing slash. Refusing empty and "."
// components keeps one spelling per path, so duplicates cannot hide.
std::string nameFault(std::string_view name, std::string* path) {
  if (name.starts_with('/'))
    return "a member name must not be absolute";
  if (!name.starts_with("./"))
    return "a member name must begin with \"./\"";
  // "./a/b/" becomes "a/b", and "./" becomes "" (the root).
  name.remove_prefix(2);
  if (name.ends_with('/'))
    name.remove_suffix(1);
  *path = std::string(name);
  if (name.empty())
    return "";
  std::vector<std::string_view> pieces = components(name);
  // ".." is checked first, so "./a//../b" is reported for its ".." rather than for its empty
  // piece.
  for (std::string_view piece : pieces)
    if (piece == "..")
      return "a member name must not contain \"..\" components";
  for (std::string_view piece : pieces)
    if (piece.empty() || piece == ".")
      return "a member name must not contain empty or \".\" components";
  return "";
}

// The accepted flags are the tar types for a regular file ('0'), a hard link ('1'), a symbolic
// link ('2') and a directory ('5').
std::string typeFault(char type) {
  if (type == '0' || type == '1' || type == '2' || type == '5')
    return "";
  static const std::map<char, const char*> names = {
      {'3', "character device"}, {'4', "block device"},
      {'6', "FIFO"},             {'7', "contiguous file"},
      {'x', "pax header"},       {'g', "pax global header"},
      {'S', "sparse file"},      {'D', "dump directory"},
      {'M', "multi-volume continuation"}, {'V', "volume label"}};
  auto known = names.find(type);
  return std::string("type '") + type + "' (" +
         (known == names.end() ? "unknown" : known->second) +
         ") is refused: a bundle holds only files, folders and links";
}

// Walks `target` from the folder `at` as the kernel would, through the
// bundle's own links, leaving in `at` where it ends up. Working on names
// alone is enough: every link it could pass through is in `links`.
std::string resolveFault(std::vector<std::string>& at, std::string_view target,
                         const LinkMap& links, int& hops) {
  if (target.starts_with('/'))
    return "leads to an absolute path";
  // Empty and "." pieces leave the position unchanged, as in a kernel path walk.
  for (std::string_view piece : components(target)) {
    if (piece.empty() || piece == ".")
      continue;
    if (piece == "..") {
      // A ".." at the bundle root would climb out of it.
      if (at.empty())
        return "leads outside the bundle";
      at.pop_back();
      continue;
    }
    // When the path reached so far is itself a link, it is replaced by the link's target, resolved
    // from the folder holding it. For example, with links {"a": "b/c"}, walking "a/d" from the
    // root ends at b/c/d.
    at.emplace_back(piece);
    auto link = links.find(joined(at));
    if (link == links.end())
      continue;
    // hops is shared across the recursion, so it counts the whole chain; this also stops a loop
    // such as "x" pointing to "x".
    if (++hops > 40)  // the kernel's own limit
      return "goes through too many symbolic links";
    at.pop_back();
    if (std::string why = resolveFault(at, link->second, links, hops);
        !why.empty())
      return why;
  }
  return "";
}

// half reads a little-endian 16-bit field; it is reached only after the size and byte-order checks
// pass.
std::string moduleFault(std::string_view elf) {
  auto half = [&](std::size_t at) {
    return static_cast<unsigned char>(elf[at]) |
           static_cast<unsigned char>(elf[at + 1]) << 8;
  };
  std::string why;
  // The ELF64 header is 64 bytes long, so the reads at offsets 16 to 19 stay in bounds. The
  // literal is split so that the hex escape does not swallow the 'E'.
  if (elf.size() < 64 || !elf.starts_with("\x7F" "ELF"))
    why = "it has no ELF header";
  else if (elf[4] != 2)
    why = "it is not a 64-bit ELF file";
  else if (elf[5] != 1)
    why = "it is not little-endian";
  else if (half(16) != 3)
    why = "its ELF type is " + std::to_string(half(16)) +
          ", not 3 (shared object)";
  else if (half(18) != 62)
    why = "its ELF machine is " + std::to_string(half(18)) +
          ", not 62 (x86-64)";
  return why.empty() ? "" : "not an x86-64 ELF shared object: " + why;
}

}  // namespace

// Stops at the first fault it finds.
std::string checkBundle(std::string_view archiveBytes) {
  TarListing listing = readTar(archiveBytes);
  if (!listing.error.empty())
    return "not a readable tar archive: " + listing.error;
  const std::vector<TarMember>& members = listing.members;
  // GNU tar extracts other formats too, but pax headers can rename members
  // behind this check's back; one format keeps what is checked what is
  // extracted.
  for (const TarMember& m : members)
    if (!m.gnuFormat)
      return fault(m.name,
                   "not in the GNU tar format (POSIX ustar, pax or v7); "
                   "pack with tar --format=gnu");
  // This yields, for example: the first member must be the folder "./", but the archive is empty.
  if (members.empty() || members[0].name != "./" || members[0].type != '5')
    return "the first member must be the folder \"./\"" +
           (members.empty() ? std::string(", but the archive is empty")
                            : ", not \"" + members[0].name + "\"");

  // Maps each normalised path to its member; the pointers refer into listing.members, which
  // outlives the map.
  std::map<std::string, const TarMember*, std::less<>> byPath;
  LinkMap links;
  std::vector<std::string> paths;
  for (const TarMember& m : members) {
    std::string path;
    if (std::string why = nameFault(m.name, &path); !why.empty())
      return fault(m.name, why);
    if (std::string why = typeFault(m.type); !why.empty())
      return fault(m.name, why);
    if (m.type == '1') {
      // tar makes a hard link by linking to a member it already extracted.
      std::string target;
      if (std::string why = nameFault(m.linkName, &target); !why.empty())
        return fault(m.name, "hard link target \"" + m.linkName +
                                 "\" is not a member path: " + why);
      // byPath holds only earlier members at this point, so a forward reference fails, and so does
      // a hard link to another hard link.
      auto found = byPath.find(target);
      if (found == byPath.end() || found->second->type != '0')
        return fault(m.name, "hard link target \"" + m.linkName +
                                 "\" is not an earlier regular file member");
    }
    // Because names are normalised, "./a" and "./a/" collide here.
    if (!byPath.emplace(path, &m).second)
      return fault(m.name,
                   "the name appears twice; tar would overwrite the first");
    if (m.type == '2')
      links.emplace(path, m.linkName);
    paths.push_back(std::move(path));
  }

  // This runs as a second pass so that a link listed after the members below it still counts. For
  // "a/b/c", the prefixes "a" and "a/b" are checked.
  for (std::size_t i = 0; i < members.size(); ++i) {
    // Below a link, tar would write wherever the link points.
    for (std::size_t slash = paths[i].find('/'); slash != std::string::npos;
         slash = paths[i].find('/', slash + 1))
      if (auto link = links.find(paths[i].substr(0, slash));
          link != links.end())
        return fault(members[i].name, "lies below the symbolic link \"./" +
                                          link->first + "\"");
    if (members[i].type != '2')
      continue;
    if (members[i].linkName.empty())
      return fault(members[i].name, "a symbolic link must have a target");
    // at starts as the folder that holds the link, which is the folder its target is relative to.
    std::vector<std::string> at;
    for (std::string_view piece : components(paths[i]))
      at.emplace_back(piece);
    at.pop_back();
    int hops = 0;
    if (std::string why = resolveFault(at, members[i].linkName, links, hops);
        !why.empty())
      return fault(members[i].name, "symbolic link to \"" +
                                        members[i].linkName + "\" " + why);
  }

  auto module = byPath.find(moduleMember.substr(2));
  if (module == byPath.end())
    return "missing member \"" + std::string(moduleMember) +
           "\": the plug-in module for x86-64 Linux";
  // A link to the module is refused as well, since only type '0' has its bytes in data.
  if (module->second->type != '0')
    return fault(moduleMember, "the plug-in module must be a regular file");
  if (std::string why = moduleFault(module->second->data); !why.empty())
    return fault(moduleMember, why);

  auto info = byPath.find(moduleInfoMember.substr(2));
  if (info == byPath.end())
    return "missing member \"" + std::string(moduleInfoMember) +
           "\": the module description hosts read";
  if (info->second->type != '0')
    return fault(moduleInfoMember,
                 "the module description must be a regular file");
  if (std::string why; !isValidJson(info->second->data, &why))
    return fault(moduleInfoMember, "not valid JSON: " + why);
  return "";
}
