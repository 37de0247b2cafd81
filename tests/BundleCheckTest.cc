// Checks the bundle check on small archives made here, each sound or broken
// in one way, and the JSON check on small documents.

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bundle/BundleCheck.h"
#include "bundle/JsonCheck.h"
#include "tests/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Eight bytes each, written over the magic and version fields at offset 257: GNU tar's "ustar"
// with two spaces and a NUL, the POSIX "ustar" with a NUL and version "00", and the all-zero field
// of v7 archives.
const std::string gnuMagic("ustar  \0", 8);
const std::string posixMagic("ustar\0" "00", 8);
const std::string v7Magic(8, '\0');

// One archive member to build; type is the tar type flag, so '0' is a regular file, '1' a hard
// link, '2' a symbolic link and '5' a folder, and link holds the target of either kind of link.
struct Entry {
  std::string name;
  char type = '0';
  std::string data;
  std::string link;
  std::string magic = gnuMagic;
  // Lets a header claim a size its data does not have, as the size-wrapping case needs.
  std::optional<std::uint64_t> claimedSize;  // instead of data.size()
};

// Writes value as width - 1 octal digits from header[at] onwards and leaves the field's last byte
// as the NUL already there; higher digits are dropped. For width 8 and 0644 the field becomes
// "0000644" and a NUL.
void putOctal(std::string& header, std::size_t at, std::size_t width,
              std::uint64_t value) {
  for (std::size_t i = width - 1; i-- > 0; value /= 8)
    header[at + i] = static_cast<char>('0' + value % 8);
}

// One member the way GNU tar writes it, sizes too large for octal in base
// 256; other formats differ only in their magic here.
std::string tarOf(const std::vector<Entry>& entries) {
  std::string out;
  for (const Entry& e : entries) {
    std::string header(512, '\0');
    header.replace(0, e.name.size(), e.name);
    // Folders and symbolic links get mode 0755, everything else 0644; owner and group are 0.
    putOctal(header, 100, 8, e.type == '5' || e.type == '2' ? 0755 : 0644);
    putOctal(header, 108, 8, 0);
    putOctal(header, 116, 8, 0);
    std::uint64_t size = e.claimedSize.value_or(e.data.size());
    // Eleven octal digits hold at most 8^11 - 1 = 2^33 - 1, so larger sizes take the base-256
    // form: byte 124 gets the 0x80 flag and bytes 128 to 135 hold the size big-endian, byte 135
    // taking the lowest byte. A claimed size of ~0 takes this path.
    if (size < (std::uint64_t{1} << 33)) {
      putOctal(header, 124, 12, size);
    } else {
      header[124] = static_cast<char>(0x80);
      for (int i = 0; i < 8; ++i)
        header[135 - i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    }
    // A fixed modification time keeps every archive built here the same from run to run.
    putOctal(header, 136, 12, 1767225600);
    header[156] = e.type;
    header.replace(157, e.link.size(), e.link);
    header.replace(257, 8, e.magic);
    // The tar checksum counts its own eight-byte field as spaces; that field is still all NUL
    // here, so the eight spaces are added up front and summing all 512 bytes gives the right
    // total.
    unsigned sum = 8 * ' ';
    for (unsigned char c : header)
      sum += c;
    putOctal(header, 148, 7, sum);
    // Padding follows the real data, not claimedSize, so 38 bytes of JSON get 474 zero bytes and
    // an empty member gets none.
    std::size_t padding = (512 - e.data.size() % 512) % 512;
    out += header + e.data + std::string(padding, '\0');
  }
  // Two zero blocks end the archive; tarOf({}) is those 1024 bytes alone.
  return out + std::string(1024, '\0');
}

// A 64-byte ELF header with only the identification bytes, type, machine and version set. The
// defaults give a header the check accepts, and each module case changes one argument. Only the
// low byte of type and machine is written, which holds every value used here.
std::string elf(char elfClass = 2, char byteOrder = 1, int type = 3,
                int machine = 62) {
  std::string header(64, '\0');
  header.replace(0, 4, "\x7F" "ELF");
  header[4] = elfClass;
  header[5] = byteOrder;
  header[6] = 1;
  header[16] = static_cast<char>(type);
  header[18] = static_cast<char>(machine);
  header[20] = 1;
  return header;
}

// The two members the check insists on: the module and its JSON description.
const std::string so = "./Contents/x86_64-linux/Hollowfen_2.so";
const std::string info = "./Contents/Resources/moduleinfo.json";
const std::string moduleInfo = R"({"Name": "Hollowfen 2", "Classes": []})";

// The smallest archive the check accepts: "./" first, and each folder before what it holds.
std::vector<Entry> soundBundle() {
  return {{"./", '5'},
          {"./Contents/", '5'},
          {"./Contents/Resources/", '5'},
          {info, '0', moduleInfo},
          {"./Contents/x86_64-linux/", '5'},
          {so, '0', elf()}};
}

// Extra members go after the sound ones, so the check meets them only after every sound member.
std::vector<Entry> plus(std::vector<Entry> extra) {
  std::vector<Entry> entries = soundBundle();
  entries.insert(entries.end(), extra.begin(), extra.end());
  return entries;
}

// Drops every member whose name matches exactly.
std::vector<Entry> without(const std::string& name) {
  std::vector<Entry> entries = soundBundle();
  std::erase_if(entries, [&](const Entry& e) { return e.name == name; });
  return entries;
}

// Swaps the member in place, keeping the order of the rest.
std::vector<Entry> replacing(const std::string& name, Entry by) {
  std::vector<Entry> entries = soundBundle();
  for (Entry& e : entries)
    if (e.name == name)
      e = by;
  return entries;
}

// Sets the magic of every member, so the first member, "./", is the one reported.
std::vector<Entry> withMagic(const std::string& magic) {
  std::vector<Entry> entries = soundBundle();
  for (Entry& e : entries)
    e.magic = magic;
  return entries;
}

// The sound bundle as files, with a link inside it, packed by GNU tar itself.
std::string packedByTar(const std::string& format) {
  // Builds the sound bundle on disk plus a relative symbolic link to the module, then archives it
  // with the system tar; --sort=name fixes the member order. If tar exits nonzero the returned
  // text is "tar failed", which is no archive, so the case fails on the check's message rather
  // than here.
  TempDir dir;
  fs::path root = dir.path() / "bundle";
  fs::create_directories(root / "Contents/Resources");
  fs::create_directories(root / "Contents/x86_64-linux");
  std::ofstream(root / info) << moduleInfo;
  std::ofstream(root / so, std::ios::binary) << elf();
  fs::create_symlink("../x86_64-linux/Hollowfen_2.so",
                     root / "Contents/Resources/module.so");
  fs::path archive = dir.path() / "out.tar";
  std::string command = "tar --create --sort=name --format=" + format +
                        " -f " + archive.string() + " -C " + root.string() +
                        " .";
  if (std::system(command.c_str()) != 0)
    return "tar failed";
  return readFile(archive);
}

struct BundleCase {
  std::string label;
  std::string archive;
  std::vector<std::string> expected;  // pieces of the message; none if sound
};

TEST(BundleCheck, FindsTheFaultAndTheMemberAtFault) {
  // The sound archive puts headers for the three folders at 0, 512 and 1024 and the description's
  // header at 1536, so cutting at 2100 ends inside the description's padded data block, which
  // would run to 2560.
  std::string good = tarOf(soundBundle());
  // Flipping the low bit of the first name byte after the checksum was written leaves the stored
  // checksum wrong for that header.
  std::string badSum = good;
  badSum[0] ^= 1;
  // The first four cases must pass: a built archive, one packed by tar, the bundle archive named
  // by the build, and links whose targets stay inside, such as "./Contents/up" to "..", which
  // lands on "./". Each later case breaks one thing: readability, tar format, the root folder,
  // member names, symbolic links, hard links, member types, duplicates, the module or its
  // description. Names differing only in a trailing slash count as the same member.
  const std::vector<BundleCase> cases = {
      {"sound", good, {}},
      {"packed by GNU tar, inner link", packedByTar("gnu"), {}},
      {"the embedded sample bundle", readFile(HOLLOWFEN_BUNDLE_ARCHIVE), {}},
      {"links that stay inside",
       tarOf(plus({{"./Contents/Resources/module.so", '2', "",
                    "../x86_64-linux/Hollowfen_2.so"},
                   {"./Contents/up", '2', "", ".."},
                   {"./Contents/info", '1', "", info}})),
       {}},

      {"cut short", good.substr(0, 2100),
       {"not a readable tar archive", info + " runs past the end"}},
      {"bad checksum", badSum,
       {"not a readable tar archive", "checksum is wrong at byte 0"}},
      {"size wrapping round", tarOf(plus({{"./big", '0', "", "", gnuMagic,
                                           ~std::uint64_t{0}}})),
       {"not a readable tar archive", "./big runs past the end"}},

      {"POSIX ustar",
       tarOf(replacing(info, {info, '0', moduleInfo, "", posixMagic})),
       {"member \"" + info + "\"", "not in the GNU tar format"}},
      {"v7", tarOf(withMagic(v7Magic)),
       {"member \"./\"", "not in the GNU tar format"}},
      {"pax, packed by GNU tar", packedByTar("posix"),
       {"member \"./PaxHeaders/.\"", "not in the GNU tar format"}},

      {"empty", tarOf({}), {"first member must be the folder \"./\"", "empty"}},
      {"no root", tarOf(without("./")),
       {"first member must be the folder \"./\"", "not \"./Contents/\""}},
      {"root a file", tarOf(replacing("./", {"./", '0'})),
       {"first member must be the folder \"./\""}},

      {"name without ./", tarOf(plus({{"Contents/x"}})),
       {"member \"Contents/x\"", "must begin with \"./\""}},
      {"absolute name", tarOf(plus({{"/etc/x"}})),
       {"member \"/etc/x\"", "must not be absolute"}},
      {"dot-dot name", tarOf(plus({{"./Contents/../x"}})),
       {"member \"./Contents/../x\"", "must not contain \"..\" components"}},
      {"dot-dot at the end", tarOf(plus({{"./Contents/..", '5'}})),
       {"member \"./Contents/..\"", "\"..\" components"}},
      {"empty component", tarOf(plus({{"./Contents//x"}})),
       {"member \"./Contents//x\"", "empty or \".\" components"}},
      {"dot component", tarOf(plus({{"./Contents/./x"}})),
       {"member \"./Contents/./x\"", "empty or \".\" components"}},

      {"symlink absolute",
       tarOf(plus({{"./Contents/l", '2', "", "/etc/passwd"}})),
       {"member \"./Contents/l\"",
        "\"/etc/passwd\" leads to an absolute path"}},
      {"symlink escaping", tarOf(plus({{"./Contents/l", '2', "", "../../x"}})),
       {"member \"./Contents/l\"", "leads outside the bundle"}},
      {"symlink escaping after a detour",
       tarOf(plus({{"./Contents/l", '2', "", "x86_64-linux/../../.."}})),
       {"member \"./Contents/l\"", "leads outside the bundle"}},
      {"symlink escaping through another",
       tarOf(plus({{"./Contents/up", '2', "", ".."},
                   {"./Contents/x86_64-linux/l", '2', "", "../up/.."}})),
       {"member \"./Contents/x86_64-linux/l\"", "leads outside the bundle"}},
      {"symlink loop",
       tarOf(plus({{"./a", '2', "", "b"}, {"./b", '2', "", "a"}})),
       {"member \"./a\"", "too many symbolic links"}},
      {"symlink without target", tarOf(plus({{"./l", '2'}})),
       {"member \"./l\"", "must have a target"}},
      {"member below a symlink",
       tarOf(plus({{"./Contents/lib", '2', "", "x86_64-linux"},
                   {"./Contents/lib/extra.so"}})),
       {"member \"./Contents/lib/extra.so\"",
        "below the symbolic link \"./Contents/lib\""}},

      {"hard link dot-dot", tarOf(plus({{"./h", '1', "", "./Contents/../x"}})),
       {"member \"./h\"", "hard link target \"./Contents/../x\"", "\"..\""}},
      {"hard link absolute", tarOf(plus({{"./h", '1', "", "/etc/passwd"}})),
       {"member \"./h\"", "hard link target \"/etc/passwd\"", "absolute"}},
      {"hard link without ./", tarOf(plus({{"./h", '1', "", "Contents"}})),
       {"member \"./h\"", "must begin with \"./\""}},
      {"hard link to nothing", tarOf(plus({{"./h", '1', "", "./nothing"}})),
       {"member \"./h\"", "not an earlier regular file member"}},
      {"hard link to a folder", tarOf(plus({{"./h", '1', "", "./Contents/"}})),
       {"member \"./h\"", "not an earlier regular file member"}},
      {"hard link to a later member",
       tarOf(plus({{"./h", '1', "", "./z"}, {"./z"}})),
       {"member \"./h\"", "not an earlier regular file member"}},

      {"character device", tarOf(plus({{"./Contents/tty", '3'}})),
       {"member \"./Contents/tty\"", "'3' (character device) is refused"}},
      {"fifo", tarOf(plus({{"./Contents/pipe", '6'}})),
       {"member \"./Contents/pipe\"", "(FIFO) is refused"}},
      {"pax header in GNU dress", tarOf(plus({{"./x", 'x', "9 a=b\n"}})),
       {"member \"./x\"", "(pax header) is refused"}},
      {"unknown type", tarOf(plus({{"./q", 'Q'}})),
       {"member \"./q\"", "(unknown) is refused"}},

      {"duplicate", tarOf(plus({{info, '0', "{}"}})),
       {"member \"" + info + "\"", "appears twice"}},
      {"duplicate folder spelt twice", tarOf(plus({{"./Contents", '5'}})),
       {"member \"./Contents\"", "appears twice"}},

      {"no module", tarOf(without(so)), {"missing member \"" + so + "\""}},
      {"module a link", tarOf(replacing(so, {so, '2', "", "x"})),
       {"member \"" + so + "\"", "must be a regular file"}},
      {"module not ELF", tarOf(replacing(so, {so, '0', "#!/bin/sh\n"})),
       {"member \"" + so + "\"", "not an x86-64 ELF shared object",
        "no ELF header"}},
      {"module cut short", tarOf(replacing(so, {so, '0', elf().substr(0, 63)})),
       {"member \"" + so + "\"", "no ELF header"}},
      {"module 32-bit", tarOf(replacing(so, {so, '0', elf(1)})),
       {"member \"" + so + "\"", "not a 64-bit ELF file"}},
      {"module big-endian", tarOf(replacing(so, {so, '0', elf(2, 2)})),
       {"member \"" + so + "\"", "not little-endian"}},
      {"module an executable", tarOf(replacing(so, {so, '0', elf(2, 1, 2)})),
       {"member \"" + so + "\"", "ELF type is 2"}},
      {"module for another machine",
       tarOf(replacing(so, {so, '0', elf(2, 1, 3, 183)})),
       {"member \"" + so + "\"", "ELF machine is 183"}},

      {"no module description", tarOf(without(info)),
       {"missing member \"" + info + "\""}},
      {"module description a folder", tarOf(replacing(info, {info, '5'})),
       {"member \"" + info + "\"", "must be a regular file"}},
      {"module description not JSON",
       tarOf(replacing(info, {info, '0', "{\n  \"Name\": }"})),
       {"member \"" + info + "\"", "not valid JSON: line 2, column 11"}},
  };
  // Every case runs through the same check: a sound case needs an empty message, any other a
  // non-empty one that contains each listed piece.
  for (const BundleCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::string message = checkBundle(c.archive);
    if (c.expected.empty())
      EXPECT_EQ(message, "");
    else
      EXPECT_NE(message, "");
    for (const std::string& piece : c.expected)
      EXPECT_NE(message.find(piece), std::string::npos)
          << "\"" << piece << "\" not in: " << message;
  }
}

// Runs the check as a separate program on a sound archive, a broken one and a missing path,
// comparing the exit status and the exact text written to standard error.
TEST(BundleCheck, ToolReportsAndExits) {
  TempDir dir;
  fs::path broken = dir.path() / "broken.tar";
  std::ofstream(broken, std::ios::binary) << tarOf(without(so));
  fs::path missing = dir.path() / "missing.tar";
  fs::path errors = dir.path() / "errors";
  struct ToolCase {
    std::string archive;
    int status;
    std::string stderrText;
  };
  const std::vector<ToolCase> cases = {
      {HOLLOWFEN_BUNDLE_ARCHIVE, 0, ""},
      {broken.string(), 1,
       "hollowfen-bundle-check: " + broken.string() +
           ": missing member \"" + so +
           "\": the plug-in module for x86-64 Linux\n"},
      {missing.string(), 1,
       "hollowfen-bundle-check: cannot read " + missing.string() +
           ": No such file or directory\n"},
  };
  for (const ToolCase& c : cases) {
    SCOPED_TRACE(c.archive);
    // The shell runs the command, with each path in single quotes and standard error sent to a
    // file that is read back afterwards.
    std::string command = std::string(HOLLOWFEN_BUNDLE_CHECK_PATH) + " '" +
                          c.archive + "' 2>'" + errors.string() + "'";
    int status = std::system(command.c_str());
    // A tool ended by a signal has no exit status to compare, so the test stops there.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(readFile(errors), c.stderrText);
  }
}

// depth opening brackets followed by as many closing ones; nested(2) is "[[]]".
std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// Valid texts must pass; for the rest the message must contain the expected piece, most of them
// naming line and column. The last cases are very long runs of brackets and braces, which must
// still yield the expected message.
TEST(JsonCheck, AcceptsJsonAndSaysWhereOtherTextGoesWrong) {
  struct JsonCase {
    std::string text;
    std::string error;  // a piece of the message; empty if valid
  };
  // As an example of the positions, "[1,\n  2 x]" fails at the x: second line, fifth column, where
  // ',' or ']' was expected.
  const std::vector<JsonCase> cases = {
      {"{}", ""},
      {" [ ] ", ""},
      {"0", ""},
      {"-0.5e+10", ""},
      {"12E-3", ""},
      {"\"\"", ""},
      {R"("a\"\\\/\b\f\n\r\t\u00e9\uD83D\uDE00")", ""},
      {"\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"", ""},
      {"\t{\"a\": [1, true, false, null, {\"b\": \"c\"}], \"d\": {}}\r\n", ""},
      {nested(maxJsonDepth), ""},

      {"", "line 1, column 1: expected a value"},
      {"   ", "line 1, column 4: expected a value"},
      {"[1,\n  2 x]", "line 2, column 5: expected ',' or ']'"},
      {"{\"a\" 1}", "column 6: expected ':'"},
      {"{\"a\":1 \"b\":2}", "expected ',' or '}'"},
      {"{\"a\":1,}", "column 8: expected a string as object key"},
      {"{1:2}", "expected a string as object key"},
      {"[1,]", "column 4: expected a value"},
      {"[1", "expected ',' or ']'"},
      {"{\"a\":[}", "expected a value"},
      {"[1]]", "column 4: unexpected text after the value"},
      {"{} {}", "unexpected text after the value"},
      {"01", "column 2: unexpected text after the value"},
      {"1.", "expected a digit"},
      {".5", "expected a value"},
      {"-", "expected a digit"},
      {"1e", "expected a digit"},
      {"+1", "expected a value"},
      {"NaN", "expected a value"},
      {"tru", "expected a value"},
      {"nul", "expected a value"},
      {"True", "expected a value"},
      {"'a'", "expected a value"},
      {"\"abc", "unterminated string"},
      {"\"a\tb\"", "column 3: control character in a string"},
      {"\"a\nb\"", "control character in a string"},
      {R"("\x")", "unknown escape"},
      {R"("\u12G4")", "four hex digits"},
      {R"("\u12")", "four hex digits"},
      {"\xEF\xBB\xBF{}", "byte order mark"},
      {"\"\x80\"", "invalid UTF-8"},
      {"\"\xC0\xAF\"", "invalid UTF-8"},           // overlong '/'
      {"\"\xE2\x82\"", "invalid UTF-8"},           // cut short
      {"\"\xED\xA0\x80\"", "invalid UTF-8"},       // a surrogate
      {"\"\xF4\x90\x80\x80\"", "invalid UTF-8"},   // past U+10FFFF
      {"\"\xF8\x88\x80\x80\x80\"", "invalid UTF-8"},
      {"\xC3\xA9", "expected a value"},
      {nested(maxJsonDepth + 1), "nested deeper than 512"},
      {std::string(100000, '['), "nested deeper than 512"},
      {std::string(100000, '{'), "expected a string as object key"},
      {std::string(200000, '[').insert(0, "{\"a\":"), "nested deeper than 512"},
  };
  for (const JsonCase& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    std::string error;
    bool valid = isValidJson(c.text, &error);
    // Validity must match whether an error piece is expected; the message is printed when it does
    // not.
    EXPECT_EQ(valid, c.error.empty()) << error;
    if (!c.error.empty()) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

}  // namespace
