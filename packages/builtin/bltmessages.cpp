// Error codes of the built-in packages' natives and their texts.
#include "packages/builtin/bltmessages.h"

#include <string_view>

namespace builtin {

namespace {

// The view points at a string literal, so a row owns no memory and the whole table can be a
// compile-time constant.
struct Text {
  common::MsgCode code;
  std::string_view text;  // %1, %2 stand for the arguments
};

// The numbers in a text follow the order in which the caller lists its arguments: FOPEN_AUX pushes
// the file name and then the reason, which become %1 and %2 of the "cannot be opened" text.
// Changing the order on one side only would swap them in the message.
constexpr Text kTexts[] = {
    {kBadFileMode, "Invalid file mode '%1': use R, W or A."},
    {kNoFile, "No file was given."},
    {kCannotOpen, "The file %1 cannot be opened: %2"},
    {kNotOpenFile, "The handle names no open file."},
    {kFileIo, "File error: %1"},
    {kNoListItem, "There is no list item at position %1."},
    {kNotAList, "The handle names no list."},
    {kBadListPosition, "Position %1 is outside the list."},
    {kClientMessage, "%1"},
    {kClientNoText, "The database reported an error without a text."},
    // QNT_FFI (codes of module qzdff, qzpnu 2).
    {common::msgcode("qzdff", 1), "The C type is not supported as a parameter."},
    {common::msgcode("qzdff", 2), "The C type is not supported as a return type."},
    {common::msgcode("qzdff", 3), "The library %1 cannot be loaded: %2"},
    {common::msgcode("qzdff", 4), "The function %1 is not in the library %2%3."},
    {common::msgcode("qzdff", 5), "No library handle was given."},
    {common::msgcode("qzdff", 6), "No function handle was given."},
    {common::msgcode("qzdff", 7), "The parameters would take more than 240 bytes."},
    {common::msgcode("qzdff", 8), "The library %1 is not loaded."},
    {common::msgcode("qzdff", 9), "The function %1 is not in the library as loaded now."},
    {common::msgcode("qzdff", 10), "No package was generated: %1"},
    {common::msgcode("qzdff", 11), "The handle %1 names no loaded foreign library."},
    {common::msgcode("qzdff", 12), "The handle %1 names no registered foreign function."},
    {common::msgcode("qzdff", 13), "The package %1 was not replaced: its program units were kept."},
    // TOOL_RES (module qzdtr).
    {common::msgcode("qzdtr", 1), "The resource file %1 cannot be opened."},
    {common::msgcode("qzdtr", 2), "The handle %1 names no open resource file."},
    {common::msgcode("qzdtr", 3), "The resource %1 of type %2 is not in the file."},
    {common::msgcode("qzdtr", 4), "The text of %1 is %2 bytes long; the variable holds %3."},
    {common::msgcode("qzdtr", 5), "The resource %1 of type %2 holds no text."},
    {common::msgcode("qzdtr", 6), "No resource file handle was given."},
    {common::msgcode("qzdtr", 7), "No resource name or type was given."},
    {common::msgcode("qzdtr", 8), "The resource file handle could not be written."},
    // EXEC_SQL (module qzdeq).
    {common::msgcode("qzdeq", 1), "The handle %1 names no open connection."},
    {common::msgcode("qzdeq", 2), "The cursor %1 is not open on this connection."},
    {common::msgcode("qzpnu", 2), "A NULL number cannot be passed as a floating-point value."},
};

}  // namespace

// Expands the first row whose code matches. For kBadListPosition with the argument 7, the loop
// copies "Position ", puts args[0] in place of %1 and copies the rest, so "Position 7 is outside
// the list." follows the brief form of the entry.
std::string packageMessage(const common::ErrorEntry& entry) {
  for (const Text& t : kTexts) {
    if (t.code != entry.code) continue;
    std::string out;
    for (std::size_t i = 0; i < t.text.size(); ++i) {
      const char c = t.text[i];
      // One digit is read, so %10 would mean argument 1 followed by a 0. A percent sign without a
      // digit from 1 to 9 after it is copied as it stands.
      if (c == '%' && i + 1 < t.text.size() && t.text[i + 1] >= '1' && t.text[i + 1] <= '9') {
        const std::size_t k = static_cast<std::size_t>(t.text[i + 1] - '1');
        // A placeholder without an argument vanishes. Arguments are not scanned again, so a
        // percent sign inside a client's message stays as it is.
        if (k < entry.args.size()) out += entry.args[k];
        ++i;
      } else {
        out += c;
      }
    }
    return common::errorBrief(entry) + ": " + out;
  }
  return common::errorText(entry);
}

}  // namespace builtin
